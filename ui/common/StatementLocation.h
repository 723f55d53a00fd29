#pragma once

#include <filesystem>
#include <string_view>

// Where the window writes its statement. Both windows (Qt and Win32) decide alike through this; it
// knows no toolkit.

// The statement's file name.
inline constexpr std::string_view kStatementFileName = "Zumbrel.ofx";

// How the program came to its folder: built or unpacked there, where its user may keep files beside
// it, or installed among the system's programs (as /usr/bin), which are never written beside, not
// even by a user who may write there, as root may.
enum class ProgramCopy { InPlace, Installed };

// The path of the statement for a program in `programDir`, given the user's own data location for
// the program `dataDir` (on Linux ~/.local/share/Orvandel/Zumbrel, on Windows
// %LOCALAPPDATA%\Orvandel\Zumbrel).
//
// A copy in place that the user can write beside (a portable copy, a build tree) keeps the
// statement there. An installed copy, and one whose directory the user cannot write to, puts it in
// `dataDir` instead, creating that directory and its parents when missing. When `dataDir` cannot
// be created, or is empty because the platform knows no such place, the path is returned all the
// same (beside the program for an empty `dataDir`): writing there then fails, and the conversion
// reports that the statement cannot be created, as it does for any unwritable place.
std::filesystem::path StatementPath(const std::filesystem::path& programDir, const std::filesystem::path& dataDir,
                                    ProgramCopy copy = ProgramCopy::InPlace);
