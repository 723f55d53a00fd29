#pragma once

#include <filesystem>
#include <vector>

// What Windows tells the running program about itself: its arguments and the places of its files.

// The program's arguments after its own name, from the UTF-16 command line, split as the program has
// always split it (see SplitCommandLine).
std::vector<std::filesystem::path> ProgramArguments();

// The folder that holds the running executable.
std::filesystem::path ProgramDirectory();

// The user's own data folder for the program, %LOCALAPPDATA%\Orvandel\Zumbrel; empty when Windows
// names no local application data folder.
std::filesystem::path ProgramDataDirectory();

// "Zumbrel.ofx": beside the program when the user can write there, else in ProgramDataDirectory().
std::filesystem::path StatementFileForThisProgram();

// "Zumbrel.chm" beside the program.
std::filesystem::path HelpFileForThisProgram();
