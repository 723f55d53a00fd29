#pragma once

#include <string>
#include <string_view>
#include <vector>

// Which argument of the command line is the file to convert. Both windows decide alike through this.

// Splits a whole command line (UTF-8) the way the program has always read its own: arguments are
// separated by blanks and control characters; a stretch in double quotes may hold blanks and its
// quotes are dropped; a backslash is an ordinary character, so "C:\dir\" stays C:\dir\; an empty
// pair of double quotes is no argument. The first element is the program's own path.
//
// A path holding blanks is therefore one argument only when it is quoted, as Explorer quotes it.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The file to convert at start-up, given the arguments without the program's own path: the one
// argument when there is exactly one non-empty argument, otherwise an empty string (zero, two or more
// arguments leave the window open without converting). Empty arguments count as no argument at all.
std::string CommandLineFile(const std::vector<std::string>& arguments);
