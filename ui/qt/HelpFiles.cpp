/*
 * Looks for the help files on disk, then picks the one to open. The choice asks about the desktop
 * through a function it is given, so it can be made with any answer supplied.
 */
#include "HelpFiles.h"

#include "DesktopApplications.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

const QString kCompiledHelp = QStringLiteral("Zumbrel.chm");
const QString kHtmlHelp = QStringLiteral("index.html");

QString firstExisting(const QStringList& dirs, const QString& name)
{
    // Earlier directories win: a copy beside the program hides one in the installation's help
    // directory.
    for (const QString& dir : dirs) {
        const QString path = QDir(dir).filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace

HelpFiles findHelpFiles(const QString& programDir)
{
    const QStringList dirs{programDir, QDir(programDir).filePath(QStringLiteral(ZUMBREL_HELP_DIR_FROM_PROGRAM))};
    // Each file is searched for on its own, so the two may come from different directories.
    HelpFiles files{firstExisting(dirs, kCompiledHelp), firstExisting(dirs, kHtmlHelp)};
    if (files.compiled.isEmpty())
        files.compiled = QDir(programDir).filePath(kCompiledHelp);
    return files;
}

QString helpFileToOpen(const HelpFiles& files, const std::function<bool(const QString&)>& desktopCanOpen)
{
    if (files.html.isEmpty() || desktopCanOpen(files.compiled))
        return files.compiled;
    return files.html;
}

bool desktopHasApplicationFor(const QString& file)
{
#ifdef Q_OS_WIN
    Q_UNUSED(file);
    return true;
#else
    // Matching by extension never reads the file, so the fallback path of a missing "Zumbrel.chm"
    // still gets its type.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    // Desktop entries list a type under any of its names (xchm says "application/x-chm" for
    // "application/vnd.ms-htmlhelp"), and the lookup matches names literally.
    for (const QString& name : QStringList{type.name()} + type.aliases()) {
        if (applicationFor(name))
            return true;
    }
    return false;
#endif
}
