/*
 * Hands StatementPath the two candidate folders, the executable's first and the user's data
 * location second, as filesystem paths.
 */
#include "StatementFile.h"

#include "FilePath.h"
#include "StatementLocation.h"

#include <QCoreApplication>
#include <QStandardPaths>

std::filesystem::path statementFileForThisProgram()
{
    return StatementPath(toFsPath(QCoreApplication::applicationDirPath()),
                         toFsPath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)));
}
