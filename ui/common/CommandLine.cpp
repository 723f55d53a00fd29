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
