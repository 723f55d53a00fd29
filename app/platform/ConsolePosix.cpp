/*
 * Arguments and error text are already plain bytes here, so nothing is converted or switched.
 */
#include "Console.h"

#include <cstdio>

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

void WriteToStandardError(std::string_view utf8)
{
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

void SetBinaryStandardStreams() {}
