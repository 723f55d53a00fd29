/*
 * Checks which help file the Help button would open. One test looks up the compiled file and the
 * HTML page from the program's directory, one picks between them with a predicate, and the last
 * joins that choice to the real lookup of desktop entries. The first two replace their
 * surroundings with a scratch directory and a lambda, so their results do not depend on the
 * desktop they run on.
 */
#include "HelpFiles.h"
#include "QtTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Makes an empty file at `path`, with its directories.
void touch(const QString& path)
{
    // mkpath makes missing parents and also succeeds where the directory exists, so one row can
    // put two files in the same place. Opening the file would not create its directory.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Opening for writing creates the file, and the destructor closes it at zero bytes. That is
    // enough here, because the test compares paths and not contents.
    file.open(QIODevice::WriteOnly);
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name and `_data` at its end. The
// QFETCH names and types must match the columns declared there, or the row fails at run time.
class tst_HelpFiles : public QObject {
    Q_OBJECT

private slots:
    void filesAreFoundBesideOrInstalled_data();
    void filesAreFoundBesideOrInstalled();
    void htmlOpensOnlyWhereTheDesktopCannotOpenTheCompiledHelp_data();
    void htmlOpensOnlyWhereTheDesktopCannotOpenTheCompiledHelp();
    void theCompiledHelpOpensWhereTheDesktopHasAViewerForIt_data();
    void theCompiledHelpOpensWhereTheDesktopHasAViewerForIt();
};

// Paths are relative to a scratch directory; the program lives in "prefix/bin".
void tst_HelpFiles::filesAreFoundBesideOrInstalled_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("compiled");
    QTest::addColumn<QString>("html");

    const QString beside = QStringLiteral("prefix/bin/Zumbrel.chm");
    const QString installedChm = QStringLiteral("prefix/share/zumbrel/help/Zumbrel.chm");
    const QString installedHtml = QStringLiteral("prefix/share/zumbrel/help/index.html");
    // An empty html column means that no page is expected.
    QTest::newRow("build tree or portable copy") << QStringList{beside} << beside << QString();
    QTest::newRow("installed") << QStringList{installedChm, installedHtml} << installedChm << installedHtml;
    // The two paths are settled separately: the compiled file beside the program wins over the
    // installed one, while the page still comes from the installation.
    QTest::newRow("portable copy over an installation")
        << QStringList{beside, installedChm, installedHtml} << beside << installedHtml;
    // With nothing on disk the compiled path is still filled in and names the place beside the
    // program. Only the page is left empty.
    QTest::newRow("no help at all") << QStringList{} << beside << QString();
}

void tst_HelpFiles::filesAreFoundBesideOrInstalled()
{
    QFETCH(QStringList, present);
    QFETCH(QString, compiled);
    QFETCH(QString, html);
    QTemporaryDir scratch;
    // The program's directory is made for each row, since the "installed" row and the "no help at
    // all" row put no file in it.
    QDir().mkpath(scratch.filePath(QStringLiteral("prefix/bin")));
    for (const QString& file : present)
        touch(scratch.filePath(file));

    const HelpFiles found = findHelpFiles(scratch.filePath(QStringLiteral("prefix/bin")));

    QCOMPARE(QFileInfo(found.compiled).absoluteFilePath(), scratch.filePath(compiled));
    // An empty path is compared as it is. scratch.filePath would turn an empty expectation into
    // the path of the scratch directory.
    QCOMPARE(found.html.isEmpty() ? QString() : QFileInfo(found.html).absoluteFilePath(),
             html.isEmpty() ? QString() : scratch.filePath(html));
}

void tst_HelpFiles::htmlOpensOnlyWhereTheDesktopCannotOpenTheCompiledHelp_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("desktopCanOpen");
    QTest::addColumn<QString>("opened");
    // How many times the predicate must be asked.
    QTest::addColumn<int>("questions");

    const QString chm = QStringLiteral("/help/Zumbrel.chm");
    const QString html = QStringLiteral("/help/index.html");
    QTest::newRow("a viewer for the compiled help") << html << true << chm << 1;
    QTest::newRow("no viewer: the web browser") << html << false << html << 1;
    // Without a page there is nothing to choose between, so the compiled file is returned without
    // asking, even though the desktop could not open it.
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

    const QString chosen = helpFileToOpen({chm, html}, [&](const QString& file) {
        asked << file;
        return desktopCanOpen;
    });

    QCOMPARE(chosen, opened);
    // The list constructor repeats chm `questions` times. One question must therefore be about the
    // compiled file, and none gives an empty list; a question about the page would fail in each
    // row.
    QCOMPARE(asked, QStringList(questions, chm));
}

// The desktop entries of the test's own desktop, and the file the Help button then opens: a viewer
// counts under any name of the type, and only where the lookup would start it.
void tst_HelpFiles::theCompiledHelpOpensWhereTheDesktopHasAViewerForIt_data()
{
    QTest::addColumn<QByteArray>("mimeTypes"); // the viewer's MimeType; none where empty
    QTest::addColumn<QByteArray>("more");      // further lines of its desktop entry
    QTest::addColumn<QByteArray>("list");      // the user's mimeapps.list
    QTest::addColumn<bool>("hasViewer");

    QTest::newRow("under the canonical name") << QByteArray("application/vnd.ms-htmlhelp;") << QByteArray()
                                              << QByteArray() << true;
    QTest::newRow("under an alias only, as xchm's entry")
        << QByteArray("application/x-chm;") << QByteArray() << QByteArray() << true;
    QTest::newRow("for another type only") << QByteArray("text/html;") << QByteArray() << QByteArray() << false;
    QTest::newRow("no viewer") << QByteArray() << QByteArray() << QByteArray() << false;
    // This entry differs from the alias row, which does count as a viewer, by the Hidden line
    // alone.
    QTest::newRow("a hidden viewer")
        << QByteArray("application/x-chm;") << QByteArray("Hidden=true\n") << QByteArray() << false;
    // The id in this list must be the file name under which the test adds the entry,
    // chmviewer.desktop.
    QTest::newRow("a viewer the user removed")
        << QByteArray("application/x-chm;") << QByteArray()
        << QByteArray("[Removed Associations]\napplication/x-chm=chmviewer.desktop;\n") << false;
}

void tst_HelpFiles::theCompiledHelpOpensWhereTheDesktopHasAViewerForIt()
{
#ifdef Q_OS_WIN
    QSKIP("Windows always has its help viewer; there are no desktop entries to read");
#endif
    QFETCH(QByteArray, mimeTypes);
    QFETCH(QByteArray, more);
    QFETCH(QByteArray, list);
    QFETCH(bool, hasViewer);
    const HelpFiles files{QStringLiteral("/usr/share/zumbrel/help/Zumbrel.chm"),
                          QStringLiteral("/usr/share/zumbrel/help/index.html")};
    // MatchExtension goes by the name alone, so the two paths need not exist. Without this type in
    // the database the rows that expect a viewer would have no type to match.
    if (QMimeDatabase().mimeTypeForFile(files.compiled, QMimeDatabase::MatchExtension).name() !=
        QStringLiteral("application/vnd.ms-htmlhelp"))
        QSKIP("the MIME database does not know .chm files (Debian: shared-mime-info)");
    TestDesktop desktop("GNOME");
    // An empty type list means no entry at all, not an entry with an empty MimeType line.
    if (!mimeTypes.isEmpty())
        desktop.addEntry(QStringLiteral("chmviewer.desktop"),
                         "Type=Application\nName=CHM viewer\nExec=chmviewer %f\nMimeType=" + mimeTypes + "\n" + more,
                         true);
    if (!list.isEmpty())
        desktop.writeList(QStringLiteral("mimeapps.list"), list);

    QCOMPARE(desktopHasApplicationFor(files.compiled), hasViewer);
    // The real lookup takes the place of the lambda used in the test above, so the lookup and the
    // choice are checked as a pair.
    QCOMPARE(helpFileToOpen(files, desktopHasApplicationFor), hasViewer ? files.compiled : files.html);
}

QTEST_MAIN(tst_HelpFiles)
#include "tst_helpfiles.moc"
