#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the headless converter needs from the console it runs in. One implementation per system:
// ConsolePosix.cpp, ConsoleWin32.cpp.

// The program's arguments (without the program's own name) as UTF-8. On Windows they are read as
// UTF-16 from the system, so any name a user can type or drop arrives whole; elsewhere they are the
// bytes as given.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Writes UTF-8 text to standard error. A Windows console gets it as UTF-16 through the console API,
// so Japanese reads correctly whatever the console's code page; a file or a pipe gets the UTF-8 bytes.
void WriteToStandardError(std::string_view utf8);

// Puts standard input and output in binary mode, so a CSV file comes in and a statement goes out
// byte for byte: no line ends rewritten, no stop at a Ctrl-Z.
void SetBinaryStandardStreams();
