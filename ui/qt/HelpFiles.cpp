#include "HelpFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kCompiledHelp = QStringLiteral("Zumbrel.chm");
const QString kHtmlHelp = QStringLiteral("index.html");

// xdg-mime, a shell script, usually answers within a fraction of a second, but takes seconds on a
// machine under load; one that hangs must still not hold the window for long.
constexpr int kQueryTimeoutMs = 10000;

QString firstExisting(const QStringList& dirs, const QString& name)
{
    for (const QString& dir : dirs) {
        const QString path = QDir(dir).filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool hasDefaultApplication(const QString& mimeType)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(kQueryTimeoutMs)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

HelpFiles findHelpFiles(const QString& programDir)
{
    const QStringList dirs{programDir, QDir(programDir).filePath(QStringLiteral(ZUMBREL_HELP_DIR_FROM_PROGRAM))};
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
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    // Desktop entries list a type under any of its names (xchm says "application/x-chm" for
    // "application/vnd.ms-htmlhelp"), and xdg-mime matches names literally.
    for (const QString& name : QStringList{type.name()} + type.aliases()) {
        if (hasDefaultApplication(name))
            return true;
    }
    return false;
#endif
}
