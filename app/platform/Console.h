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

// The program's own text (UTF-8: its messages, their translations and the system's reasons) in the
// encoding the console reads, to be joined with names and written with WriteToStandardError or to
// standard output. Elsewhere than on Windows that is the character set of the locale (LC_CTYPE),
// with what it cannot hold transliterated; a UTF-8 locale, and the C locale, which names no character
// set of a terminal, get the UTF-8 as it is. Names of files and arguments never go through it: they
// are written as the system gave them. Call it once the program has taken its locale
// (UseUserLanguage); the encoding is read at the first call.
std::string ConsoleText(std::string_view utf8);

// Writes a message to standard error: texts made by ConsoleText, names as given. A Windows console
// gets it as UTF-16 through the console API, so Japanese reads correctly whatever the console's code
// page; a file or a pipe gets the bytes (UTF-8 on Windows, where names are UTF-8 too).
void WriteToStandardError(std::string_view message);

// Puts standard input and output in binary mode, so a CSV file comes in and a statement goes out
// byte for byte: no line ends rewritten, no stop at a Ctrl-Z.
void SetBinaryStandardStreams();
