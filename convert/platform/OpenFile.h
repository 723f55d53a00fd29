#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

// Opening and replacing a file by path, in the platform's own form of paths (so names outside the
// system's 8-bit code page work on Windows too). Errors as in platform/SystemError.h.
//
// On Windows another program may hold a file open without sharing it: a virus scanner, the search
// indexer or the preview pane open each new file for a moment, a finance application the statement it
// imports. Each call below waits for such a hold for about two seconds, then gives up with the reason
// that another program has the file open.

// fopen in binary mode: "rb" reads an existing file, "wb" creates or empties one. nullptr on failure.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode, std::error_code& ec);

// Windows: puts the closed file `from` in the place of `to` in one step: a reader sees either the old
// file or the new one. On failure `to` is unchanged. (POSIX renames within a held folder: WriteFolder.)
bool ReplaceWith(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
