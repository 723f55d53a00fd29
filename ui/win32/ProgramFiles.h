#pragma once

#include <filesystem>

// The places of the running program's files on Windows.

// The folder that holds the running executable.
std::filesystem::path ProgramDirectory();

// The user's own data folder for the program, %LOCALAPPDATA%\Orvandel\Zumbrel; empty when Windows
// names no local application data folder.
std::filesystem::path ProgramDataDirectory();

// "Zumbrel.ofx": beside the program when the user can write there, else in ProgramDataDirectory().
std::filesystem::path StatementFileForThisProgram();

// "Zumbrel.chm" beside the program.
std::filesystem::path HelpFileForThisProgram();
