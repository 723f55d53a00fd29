#include "StatementLocation.h"

#include <system_error>

#include "platform/FileSystem.h"

std::filesystem::path StatementPath(const std::filesystem::path& programDir, const std::filesystem::path& dataDir,
                                    ProgramCopy copy)
{
    const std::filesystem::path besideProgram = programDir / kStatementFileName;
    if (dataDir.empty() || (copy == ProgramCopy::InPlace && filesystem_ops::IsDirectoryWritable(programDir)))
        return besideProgram;
    // A failure shows up when the statement is written there, with the message every unwritable
    // place gets.
    std::error_code ignored;
    std::filesystem::create_directories(dataDir, ignored);
    return dataDir / kStatementFileName;
}
