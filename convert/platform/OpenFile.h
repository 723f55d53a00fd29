#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

// The few file operations whose form differs between operating systems. Paths are taken in the
// platform's own form, so names outside the system's 8-bit code page work on Windows too. Errors as
// in platform/SystemError.h: `ec` holds the reason of a failure and is cleared on success.
// One implementation per system: OpenFilePosix.cpp, OpenFileWin32.cpp.
//
// On Windows another program may hold a file open without sharing it: a virus scanner, the search
// indexer or the preview pane open each new file for a moment, a finance application the statement it
// imports. Each call below that opens or replaces an existing file waits for such a hold for about
// two seconds before it gives up; the reason it then gives says that another program has the file
// open.

// fopen in binary mode: "rb" reads an existing file, "wb" creates or empties one to write,
// "ab" writes at the end of one, creating it when missing. Returns nullptr on failure.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode, std::error_code& ec);

// Puts the closed file `from` in the place of `to` in one step, replacing a file there: a reader
// sees either the old file or the new one, never a mix or none. Returns false on failure; `to` is
// then unchanged.
bool ReplaceWith(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
