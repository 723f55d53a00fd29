/*
 * Turns argv or a raw command line into a list of arguments and picks the single file to convert
 * out of such a list.
 */
#include "CommandLine.h"

#include <algorithm>

namespace fs = std::filesystem;

std::vector<fs::path> ArgumentsFromArgv(int argc, const char* const* argv)
{
    std::vector<fs::path> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

fs::path CommandLineFile(const std::vector<fs::path>& arguments)
{
    const auto given = [](const fs::path& argument) { return !argument.empty(); };
    if (std::count_if(arguments.begin(), arguments.end(), given) != 1)
        return {};
    return *std::find_if(arguments.begin(), arguments.end(), given);
}

namespace {

bool isSeparator(char c)
{
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // count as separators.
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    while (i < n) {
        while (i < n && isSeparator(commandLine[i]))
            ++i;
        if (i == n)
            break;
        std::string argument;
        bool quoted = false;
        // Quotes toggle in mid-argument too, so a"b c"d gives the one argument ab cd, and an
        // unclosed quote runs to the end of the line.
        for (; i < n && (quoted || !isSeparator(commandLine[i])); ++i) {
            if (commandLine[i] == '"')
                quoted = !quoted;
            else
                argument += commandLine[i];
        }
        if (!argument.empty())
            arguments.push_back(std::move(argument));
    }
    return arguments;
}
