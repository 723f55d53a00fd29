#include "CommandLine.h"

namespace {

bool isSeparator(char c)
{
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

std::string CommandLineFile(const std::vector<std::string>& arguments)
{
    const std::string* file = nullptr;
    for (const std::string& argument : arguments) {
        if (argument.empty())
            continue;
        if (file)
            return {};
        file = &argument;
    }
    return file ? *file : std::string();
}
