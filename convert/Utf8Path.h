#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The core keeps file names as UTF-8 text; these are the only crossings to and from the platform's
// path form (UTF-16 on Windows, bytes elsewhere). On POSIX systems the bytes pass unchanged, so a
// name that is not valid UTF-8 still works.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);
