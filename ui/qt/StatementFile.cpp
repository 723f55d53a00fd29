#include "StatementFile.h"

#include "FilePath.h"
#include "StatementLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// An installed copy is known by the installation around it: its help where the installation puts
// it relative to the program, which a build tree or an unpacked copy does not have.
ProgramCopy copyIn(const QString& programDir)
{
    const QString installedHelp = QDir(programDir).filePath(QStringLiteral(ZUMBREL_HELP_DIR_FROM_PROGRAM "/index.html"));
    return QFileInfo(installedHelp).isFile() ? ProgramCopy::Installed : ProgramCopy::InPlace;
}

} // namespace

std::filesystem::path statementFileForThisProgram()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return StatementPath(toFsPath(programDir),
                         toFsPath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)),
                         copyIn(programDir));
}
