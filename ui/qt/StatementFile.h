#pragma once

#include <filesystem>

// The path of "Zumbrel.ofx" for this running program: beside the executable when the user can
// write there and the program is not an installed copy (one with the installation's help folder
// relative to it), else in the user's data location (QStandardPaths::AppLocalDataLocation, which needs
// the organization "Orvandel" and the application "Zumbrel" set on the application object), which is
// created when missing.
std::filesystem::path statementFileForThisProgram();
