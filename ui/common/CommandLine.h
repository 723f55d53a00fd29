#pragma once

#include <filesystem>
#include <vector>

// Which file the window program converts at start. Both windows (Qt and Win32) decide alike through
// this; it knows no toolkit.

// The arguments after the program's own name, each exactly as the system handed it over. On Unix a
// file name is a string of bytes in no particular encoding (a Shift-JIS name unpacked from an
// archive made on Windows, say), and only the bytes themselves open that file.
std::vector<std::filesystem::path> ArgumentsFromArgv(int argc, const char* const* argv);

// The file named by a command line of exactly one argument; an empty path for none, or for two and
// more. Empty arguments (such as "" typed on a command line) are no arguments at all.
std::filesystem::path CommandLineFile(const std::vector<std::filesystem::path>& arguments);
