#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Which file the window program converts at start. Both windows (Qt and Win32) decide alike through
// this; it knows no toolkit.

// The arguments after the program's own name, each exactly as the system handed it over. On Unix a
// file name is a string of bytes in no particular encoding (a Shift-JIS name unpacked from an
// archive made on Windows, say), and only the bytes themselves open that file.
std::vector<std::filesystem::path> ArgumentsFromArgv(int argc, const char* const* argv);

// Splits a whole command line (UTF-8), as Windows hands it to a program, the way the program has
// always read its own: arguments are separated by blanks and control characters; a stretch in double
// quotes may hold blanks and its quotes are dropped; a backslash is an ordinary character, so
// "C:\dir\" stays C:\dir\; an empty pair of double quotes is no argument. The first element is the
// program's own path. A path holding blanks is therefore one argument only when it is quoted, as
// Explorer quotes it.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The file named by a command line of exactly one argument; an empty path for none, or for two and
// more. Empty arguments (such as "" typed on a command line) are no arguments at all.
std::filesystem::path CommandLineFile(const std::vector<std::filesystem::path>& arguments);
