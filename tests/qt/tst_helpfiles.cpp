/*
 * Checks the three steps that lead to an opened help file: finding the compiled and HTML help,
 * choosing between them, and asking the desktop whether it has an application for the compiled
 * one. The first runs on files made in a scratch directory, the second on a callback that records
 * each question. The third starts xdg-mime as a child process, which is steered through
 * environment variables. Those are changed through setEnvironment() alone, which saves the old
 * values, and cleanup() puts them back after each row.
 */
#include "HelpFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Makes an empty file at `path`, with its directories.
void touch(const QString& path)
{
    // Opening a file for writing does not create its directories, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

} // namespace

class tst_HelpFiles : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void filesAreFoundBesideOrInstalled_data();
    void filesAreFoundBesideOrInstalled();
    void htmlOpensOnlyWhereTheDesktopCannotOpenTheCompiledHelp_data();
    void htmlOpensOnlyWhereTheDesktopCannotOpenTheCompiledHelp();
    void desktopIsAskedUnderEveryNameOfTheType_data();
    void desktopIsAskedUnderEveryNameOfTheType();
    void realXdgMimeFindsAViewerRegisteredUnderAnAlias();

private:
    void setEnvironment(const char* name, const QByteArray& value);

    // The names are kept as bare pointers and must last until cleanup(); the callers pass string
    // literals.
    QList<QPair<const char*, QByteArray>> m_saved;
};

// Qt Test calls this after a failed or skipped row too, so an early return from a test does not
// leak its PATH into the next one.
void tst_HelpFiles::cleanup()
{
    for (const auto& [name, value] : m_saved) {
        // Null means the variable was not set before, so it is removed rather than left behind
        // empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Without this the next cleanup() would restore these values again.
    m_saved.clear();
}

// Sets a variable for the current test only.
void tst_HelpFiles::setEnvironment(const char* name, const QByteArray& value)
{
    m_saved.append({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    qputenv(name, value);
}

// Paths are relative to a scratch directory; the program lives in "prefix/bin".
void tst_HelpFiles::filesAreFoundBesideOrInstalled_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("compiled");
    QTest::addColumn<QString>("html");

    const QString beside = QStringLiteral("prefix/bin/Zumbrel.chm");
    const QString installedChm = QStringLiteral("prefix/share/zumbrel/help/Zumbrel.chm");
    const QString installedHtml = QStringLiteral("prefix/share/zumbrel/help/index.html");
    // Only the compiled help lies beside the program here, so no HTML page is expected.
    QTest::newRow("build tree or portable copy") << QStringList{beside} << beside << QString();
    QTest::newRow("installed") << QStringList{installedChm, installedHtml} << installedChm << installedHtml;
    // The two files are looked up separately: the compiled help beside the program wins, while the
    // HTML page still comes from the installation.
    QTest::newRow("portable copy over an installation")
        << QStringList{beside, installedChm, installedHtml} << beside << installedHtml;
    // With nothing present the path beside the program is still reported as the compiled help, so
    // there is a name to try to open.
    QTest::newRow("no help at all") << QStringList{} << beside << QString();
}

void tst_HelpFiles::filesAreFoundBesideOrInstalled()
{
    QFETCH(QStringList, present);
    QFETCH(QString, compiled);
    QFETCH(QString, html);
    QTemporaryDir scratch;
    // Made in each row, so that the program's directory exists even when `present` is empty.
    QDir().mkpath(scratch.filePath(QStringLiteral("prefix/bin")));
    for (const QString& file : present)
        touch(scratch.filePath(file));

    const HelpFiles found = findHelpFiles(scratch.filePath(QStringLiteral("prefix/bin")));

    QCOMPARE(QFileInfo(found.compiled).absoluteFilePath(), scratch.filePath(compiled));
    // Empty is compared as empty, because scratch.filePath() of an empty name would give the
    // scratch directory itself.
    QCOMPARE(found.html.isEmpty() ? QString() : QFileInfo(found.html).absoluteFilePath(),
             html.isEmpty() ? QString() : scratch.filePath(html));
}

void tst_HelpFiles::htmlOpensOnlyWhereTheDesktopCannotOpenTheCompiledHelp_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("desktopCanOpen");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<int>("questions");

    const QString chm = QStringLiteral("/help/Zumbrel.chm");
    const QString html = QStringLiteral("/help/index.html");
    QTest::newRow("a viewer for the compiled help") << html << true << chm << 1;
    QTest::newRow("no viewer: the web browser") << html << false << html << 1;
    // Without an HTML page there is nothing to choose between, so the desktop is not asked and the
    // compiled help is returned.
    QTest::newRow("no viewer and no HTML page") << QString() << false << chm << 0;
}

void tst_HelpFiles::htmlOpensOnlyWhereTheDesktopCannotOpenTheCompiledHelp()
{
    QFETCH(QString, html);
    QFETCH(bool, desktopCanOpen);
    QFETCH(QString, opened);
    QFETCH(int, questions);
    const QString chm = QStringLiteral("/help/Zumbrel.chm");
    QStringList asked;

    // The callback takes the place of the desktop query and records which file it was asked about.
    const QString chosen = helpFileToOpen({chm, html}, [&](const QString& file) {
        asked << file;
        return desktopCanOpen;
    });

    QCOMPARE(chosen, opened);
    // QStringList(1, chm) holds the compiled help once and QStringList(0, chm) is empty, so this
    // checks both the number of questions and that none was about the HTML page.
    QCOMPARE(asked, QStringList(questions, chm));
}

// A stand-in for xdg-mime on PATH answers for the types in `answers` ("type=desktop entry"), or
// `script` replaces it whole; "missing" leaves no xdg-mime on PATH at all.
void tst_HelpFiles::desktopIsAskedUnderEveryNameOfTheType_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("hasApplication");

    // The script exits with 0 even when the type does not match, so "no default application" shows
    // as empty output and not as a failure. With application/x-chm put in for %1, only "query
    // default application/x-chm" prints xchm.desktop.
    const QString answer = QStringLiteral("#!/bin/sh\n[ \"$1 $2 $3\" = \"query default %1\" ] && echo xchm.desktop\n"
                                          "exit 0\n");
    QTest::newRow("registered under the canonical name")
        << answer.arg(QStringLiteral("application/vnd.ms-htmlhelp")) << true;
    QTest::newRow("registered under an alias") << answer.arg(QStringLiteral("application/x-chm")) << true;
    QTest::newRow("registered for another type only") << answer.arg(QStringLiteral("text/csv")) << false;
    // A desktop entry is printed here, yet the exit status 3 must make the answer count for
    // nothing.
    QTest::newRow("xdg-mime fails") << QStringLiteral("#!/bin/sh\necho xchm.desktop\nexit 3\n") << false;
    QTest::newRow("xdg-mime missing") << QString() << false;
}

void tst_HelpFiles::desktopIsAskedUnderEveryNameOfTheType()
{
#ifdef Q_OS_WIN
    QSKIP("Windows always has its help viewer; there is no xdg-mime to ask");
#endif
    QFETCH(QString, script);
    QFETCH(bool, hasApplication);
    // MatchExtension goes by the name alone, so no such file has to exist.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("Zumbrel.chm"), QMimeDatabase::MatchExtension);
    if (type.name() != QStringLiteral("application/vnd.ms-htmlhelp"))
        QSKIP("the MIME database does not know .chm files (Debian: shared-mime-info)");
    QTemporaryDir bin;
    if (!script.isEmpty()) {
        QFile standIn(bin.filePath(QStringLiteral("xdg-mime")));
        QVERIFY(standIn.open(QIODevice::WriteOnly));
        standIn.write(script.toUtf8());
        // Closed before it is run, since Linux refuses to execute a file that is still open for
        // writing.
        standIn.close();
        QVERIFY(standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The scratch directory becomes the whole PATH, so an installed xdg-mime cannot answer
    // instead. The script still runs because it names /bin/sh in full and uses only commands built
    // into the shell.
    setEnvironment("PATH", QFile::encodeName(bin.path()));

    QCOMPARE(desktopHasApplicationFor(QStringLiteral("/usr/share/zumbrel/help/Zumbrel.chm")), hasApplication);
}

// The real xdg-mime, with a viewer whose desktop entry names the type by its alias only, as xchm's
// does, installed in the user's own applications folder.
void tst_HelpFiles::realXdgMimeFindsAViewerRegisteredUnderAnAlias()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no xdg-mime");
#endif
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        QSKIP("xdg-mime is not installed (Debian: xdg-utils)");
    QTemporaryDir data;
    QTemporaryDir config;
    // Desktop entries are looked up in the "applications" folder below XDG_DATA_HOME, which is set
    // to `data` further down.
    QFile entry(data.filePath(QStringLiteral("applications/chmviewer.desktop")));
    QDir().mkpath(QFileInfo(entry).absolutePath());
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=CHM viewer\nExec=chmviewer %f\n"
                "MimeType=application/x-chm;\n");
    entry.close();
    // Both are inherited by the xdg-mime process. The configuration directory is moved as well, so
    // that default applications chosen by the real user do not decide the result.
    setEnvironment("XDG_DATA_HOME", QFile::encodeName(data.path()));
    setEnvironment("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    QVERIFY(desktopHasApplicationFor(QStringLiteral("/usr/share/zumbrel/help/Zumbrel.chm")));
}

QTEST_MAIN(tst_HelpFiles)
#include "tst_helpfiles.moc"
