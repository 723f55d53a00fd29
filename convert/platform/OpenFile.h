#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

// The few file operations whose form differs between operating systems. Paths are taken in the
// platform's own form, so names outside the system's 8-bit code page work on Windows too.
// One implementation per system: OpenFilePosix.cpp, OpenFileWin32.cpp.

// std::filesystem::status, except that a device that the standard library does not see (Windows'
// "NUL", "CON"...) is reported as a character device, so it is written in place like any device.
std::filesystem::file_status StatusOf(const std::filesystem::path& path, std::error_code& ec);

// fopen with fopen's mode letters ("rb", "wb", "r+b"...). Returns nullptr with errno set on failure.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// Creates `path` and opens it for writing in binary mode, refusing it when anything by that name
// exists already (even a dangling link), so another program's file is never taken over. Returns
// nullptr with errno set on failure (EEXIST when the name is taken).
std::FILE* CreateNewFile(const std::filesystem::path& path);

// Puts the closed file `from` in the place of `to` in one step, replacing a file there: a reader
// sees either the old file or the new one, never a mix or none. Returns false with `ec` set on
// failure; `to` is then unchanged.
bool ReplaceWith(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
