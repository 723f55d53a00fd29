#pragma once

#include <filesystem>

// True when this process may create files in the existing directory `dir`, as far as the system's
// access rules tell before trying. False for a missing directory, a read-only file system, or a
// directory whose permissions (on Windows: access control list) do not let this user add files.
bool IsDirectoryWritable(const std::filesystem::path& dir);
