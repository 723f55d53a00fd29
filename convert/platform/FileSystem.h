#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

// The questions put to the file system beyond what the standard library asks, one implementation per
// platform. Those that can fail return the reason of the call that failed, or an empty error_code.
namespace filesystem_ops {

// True when this process may create files in the existing directory `dir`, as far as the system's
// access rules tell before trying. False for a missing directory, a read-only file system, or a
// directory whose permissions (on Windows: access control list) do not let this user add files.
bool IsDirectoryWritable(const std::filesystem::path& dir);

// True when the symbolic link `link` is one that the system makes for a file a process has open,
// rather than one that names a path: Linux's /proc/PID/fd/N, where /dev/stdout and /dev/fd/N lead.
// Its text is no path to follow ("pipe:[1234]" for a pipe, the name a file had when it was opened);
// opening the link itself reaches the open file.
bool IsDescriptorLink(const std::filesystem::path& link);

// The size of the open `file` when it is a regular file; nothing for a directory, a pipe or a
// device, whose reported size means nothing.
std::optional<std::uint64_t> RegularFileSize(std::FILE* file);

// The longest name, in the platform's path units, that one entry of `directory` may have.
std::size_t MaxNameLength(const std::filesystem::path& directory);

// Makes the bytes of `file`, already flushed from its stdio buffer, durable on disk.
std::error_code SyncFile(std::FILE* file);

// Makes the entries of `directory` durable, so that a file renamed into it stays there after a
// power loss.
std::error_code SyncDirectory(const std::filesystem::path& directory);

// Gives `file` the permissions of the existing file `original` and, as far as this process may, its
// owner and group, so that replacing a file does not change who can read it.
std::error_code CopyOwnerAndMode(std::FILE* file, const std::filesystem::path& original);

} // namespace filesystem_ops
