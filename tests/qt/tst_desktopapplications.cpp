/*
 * Checks how an application is found for application/x-ofx and how its Exec line becomes an
 * argument list. Each lookup row holds a session name and a setup function that fills a fresh
 * TestDesktop with entries and lists, and the test compares the name of the application found. The
 * command rows run splitExec() and commandFor() in turn on lines with field codes, quotes and
 * escapes, and the last test holds the lines that splitExec() must refuse.
 */
#include "DesktopApplications.h"
#include "QtTestSupport.h"

#include <QTest>

#include <functional>

// Which desktop entry the lookup takes for a type, and the command it starts it with.
class tst_DesktopApplications : public QObject {
    Q_OBJECT

private slots:
    void theApplicationForATypeIsFoundAsTheMimeAppsListsAndEntriesSay_data();
    void theApplicationForATypeIsFoundAsTheMimeAppsListsAndEntriesSay();
    void theCommandIsTheExecLineWithTheFileAsOneArgument_data();
    void theCommandIsTheExecLineWithTheFileAsOneArgument();
    void anExecLineThatDoesNotSplitIsRefused();
};

namespace {

using Setup = std::function<void(TestDesktop&)>;

// The command is the name in lower case with %u, so "Books" gives `Exec=books %u`, a line that
// takes a file. `more` is appended as it stands and needs its own line ends.
QByteArray entry(const QByteArray& name, const QByteArray& mimeTypes, const QByteArray& more = {})
{
    return "Type=Application\nName=" + name + "\nExec=" + name.toLower() + " %u\nMimeType=" + mimeTypes + "\n" + more;
}

} // namespace

void tst_DesktopApplications::theApplicationForATypeIsFoundAsTheMimeAppsListsAndEntriesSay_data()
{
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("expected"); // the entry's Name; empty for none

    // The editor is the default for text/plain only and does not list application/x-ofx, so
    // finding it would mean that the lookup fell back to a parent type.
    const Setup editorOnly = [](TestDesktop& d) {
        d.addEntry("editor.desktop", entry("Editor", "text/plain;"), true);
        d.writeList("mimeapps.list", "[Default Applications]\ntext/plain=editor.desktop;\n");
    };
    QTest::newRow("a text editor, the parent type's default, is no answer") << QByteArray("KDE") << editorOnly << "";
    QTest::newRow("an entry of the system's that lists the type")
        << QByteArray("GNOME") << Setup([=](TestDesktop& d) {
               editorOnly(d);
               d.addEntry("books.desktop", entry("Books", "text/csv;application/x-ofx;"), true);
           })
        << "Books";
    // The system's entry comes first by name and the user's second, so BBooks can win only through
    // the order of the folders, not through alphabetical order.
    const Setup two = [](TestDesktop& d) {
        d.addEntry("abooks.desktop", entry("ABooks", "application/x-ofx;"), true);
        d.addEntry("bbooks.desktop", entry("BBooks", "application/x-ofx;"));
    };
    QTest::newRow("the user's entries come before the system's")
        << QByteArray("X-Generic") << two << "BBooks";
    // Without the list BBooks would win, so ABooks here shows that a default outranks the order of
    // the folders.
    QTest::newRow("the user's default")
        << QByteArray("XFCE") << Setup([=](TestDesktop& d) {
               two(d);
               d.writeList("mimeapps.list", "[Default Applications]\napplication/x-ofx=abooks.desktop;\n");
           })
        << "ABooks";
    // The list is the system's, and its first id has no entry. ABooks shows that the search goes
    // on to the next id in the list; giving up on the list would yield BBooks.
    QTest::newRow("a default not installed gives way to the next one")
        << QByteArray("XFCE") << Setup([=](TestDesktop& d) {
               two(d);
               d.writeList("mimeapps.list",
                           "[Default Applications]\napplication/x-ofx=gone.desktop;abooks.desktop;\n", true);
           })
        << "ABooks";
    // The file name carries the desktop's name in lower case. The same setup gives ABooks where
    // KDE is among the session's colon-separated names, and BBooks under GNOME, where the list is
    // not read.
    const Setup kdeDefault = [=](TestDesktop& d) {
        two(d);
        d.writeList("kde-mimeapps.list", "[Default Applications]\napplication/x-ofx=abooks.desktop;\n");
    };
    QTest::newRow("a desktop's own list in that desktop") << QByteArray("KDE") << kdeDefault << "ABooks";
    QTest::newRow("a desktop's own list in a session of several names")
        << QByteArray("ubuntu:KDE") << kdeDefault << "ABooks";
    QTest::newRow("a desktop's own list elsewhere") << QByteArray("GNOME") << kdeDefault << "BBooks";
    QTest::newRow("a removed association")
        << QByteArray("GNOME") << Setup([=](TestDesktop& d) {
               two(d);
               d.writeList("mimeapps.list", "[Removed Associations]\napplication/x-ofx=bbooks.desktop;\n");
           })
        << "ABooks";
    // The user's removal and the system's default name the same entry, in separate files. The
    // removal wins, and with no other entry there is no answer.
    QTest::newRow("a default the user's list removed")
        << QByteArray("GNOME") << Setup([=](TestDesktop& d) {
               d.addEntry("abooks.desktop", entry("ABooks", "application/x-ofx;"), true);
               d.writeList("mimeapps.list", "[Removed Associations]\napplication/x-ofx=abooks.desktop;\n");
               d.writeList("mimeapps.list", "[Default Applications]\napplication/x-ofx=abooks.desktop;\n", true);
           })
        << "";
    // The editor's own entry still does not list the type; the added association alone makes it an
    // answer, unlike in the first row.
    QTest::newRow("an association the user added for the type itself")
        << QByteArray("KDE") << Setup([=](TestDesktop& d) {
               editorOnly(d);
               d.writeList("mimeapps.list", "[Added Associations]\napplication/x-ofx=editor.desktop;\n");
           })
        << "Editor";
    // A subfolder becomes part of the id with a dash for the slash: kde4/books.desktop is
    // kde4-books.desktop. This entry does not list the type, so it is found only if the default's
    // id is resolved; otherwise BBooks would win.
    QTest::newRow("an entry in a subfolder, by its id")
        << QByteArray("KDE") << Setup([=](TestDesktop& d) {
               two(d);
               d.addEntry("kde4/books.desktop", entry("Kde4Books", "application/x-vnd.kde.kmymoney;"), true);
               d.writeList("mimeapps.list", "[Default Applications]\napplication/x-ofx=kde4-books.desktop;\n");
           })
        << "Kde4Books";
    // Both files have the same id, so the user's copy hides the system's, and as it is marked
    // hidden itself nothing remains.
    QTest::newRow("the user's hidden copy deletes the system's")
        << QByteArray("GNOME") << Setup([=](TestDesktop& d) {
               d.addEntry("abooks.desktop", entry("ABooks", "application/x-ofx;"), true);
               d.addEntry("abooks.desktop", entry("ABooks", "application/x-ofx;", "Hidden=true\n"));
           })
        << "";
    // Each body lists the type and is set as its default, and no other entry is installed, so only
    // the flaw named in the row can lead to an empty answer.
    const struct {
        const char* what;
        QByteArray body;
    } unusable[] = {
        {"a TryExec program that is missing", entry("ABooks", "application/x-ofx;", "TryExec=zumbrel-no-such-program\n")},
        {"one to run in a terminal", entry("ABooks", "application/x-ofx;", "Terminal=true\n")},
        {"a link, not an application", "Type=Link\nName=ABooks\nURL=https://example.invalid/\nMimeType=application/x-ofx;\n"},
        {"an Exec line that takes no file", "Type=Application\nName=ABooks\nExec=abooks\nMimeType=application/x-ofx;\n"},
        {"the file inside a shell's command",
         "Type=Application\nName=ABooks\nExec=sh -c \"abooks %f\"\nMimeType=application/x-ofx;\n"},
        {"a quote left open", "Type=Application\nName=ABooks\nExec=\"abooks %f\nMimeType=application/x-ofx;\n"},
    };
    for (const auto& u : unusable) {
        // The rows run after this function has returned, so the setup keeps its own copy of the
        // body; a reference into the array would dangle.
        QTest::newRow(u.what) << QByteArray("GNOME") << Setup([body = u.body](TestDesktop& d) {
            d.addEntry("abooks.desktop", body, true);
            d.writeList("mimeapps.list", "[Default Applications]\napplication/x-ofx=abooks.desktop;\n");
        }) << "";
    }
}

void tst_DesktopApplications::theApplicationForATypeIsFoundAsTheMimeAppsListsAndEntriesSay()
{
    QFETCH(QByteArray, session);
    QFETCH(Setup, setup);
    QFETCH(QString, expected);
    // Must come before the setup, because its constructor empties the folders the setup writes to
    // and points the environment at them.
    TestDesktop desktop(session);
    setup(desktop);

    const std::optional<DesktopApplication> found = applicationFor(QStringLiteral("application/x-ofx"));

    QCOMPARE(found ? found->name : QString(), expected);
}

void tst_DesktopApplications::theCommandIsTheExecLineWithTheFileAsOneArgument_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("command");
    // The space, the quotes and the `$(rm)` would show if the path were split again or passed
    // through a shell. In the URL each UTF-8 byte outside ASCII is percent-encoded, so ユ becomes
    // %E3%83%A6, the space %20 and the quote %22.
    const QString file = QStringLiteral("/home/ユーザー/明細 $(rm) \"x\"/Zumbrel.ofx");
    const QString url = QStringLiteral("file:///home/%E3%83%A6%E3%83%BC%E3%82%B6%E3%83%BC/"
                                       "%E6%98%8E%E7%B4%B0%20$(rm)%20%22x%22/Zumbrel.ofx");
    QTest::newRow("a path") << "books %f" << QStringList{"books", file};
    QTest::newRow("a URL, a quoted program") << "\"/opt/My Books/books\" --open %U"
                                             << QStringList{"/opt/My Books/books", "--open", url};
    // %i expands to two arguments, the option and the icon's name, while %k is replaced inside the
    // argument it stands in.
    QTest::newRow("icon, name and entry") << "books %i %c --entry=%k %F"
                                          << QStringList{"books", "--icon", "books-icon", "Books", "--entry=/e/books.desktop", file};
    // The four backslashes come out as one: a desktop file's string escapes halve them to two, and
    // the escapes inside double quotes halve those again. %% gives a plain percent sign.
    QTest::newRow("escapes") << R"(books "a \"b\" \\\\c \$d" 100%% %f)"
                             << QStringList{"books", R"(a "b" \c $d)", "100%", file};
    // The dropped codes must leave no empty arguments behind.
    QTest::newRow("deprecated codes go") << "books %d %m %f" << QStringList{"books", file};
    QTest::newRow("single quotes as a shell reads them") << "books 'a b' %f" << QStringList{"books", "a b", file};
    QTest::newRow("the file within an argument") << "books --import=%f" << QStringList{"books", "--import=" + file};
    // Quotes around nothing but the code are accepted; they are refused where the code shares them
    // with other words, as in the last test.
    QTest::newRow("the file quoted alone") << "books \"%u\"" << QStringList{"books", url};
}

void tst_DesktopApplications::theCommandIsTheExecLineWithTheFileAsOneArgument()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, command);
    const std::optional<QStringList> split = splitExec(exec);
    QVERIFY(split);
    // The entry's path, name and icon are what %k, %c and %i expand to in the rows above.
    const DesktopApplication application{QStringLiteral("/e/books.desktop"), *split, QStringLiteral("Books"),
                                         QStringLiteral("books-icon"), {}};

    QCOMPARE(commandFor(application, QStringLiteral("/home/ユーザー/明細 $(rm) \"x\"/Zumbrel.ofx")), command);
}

// Covers an open quote of either kind, a blank line, and a file code among other words within
// quotes. In that last case the path would become part of the text that `sh -c` interprets, and a
// file name holding `$(rm)` would run as a command.
void tst_DesktopApplications::anExecLineThatDoesNotSplitIsRefused()
{
    QVERIFY(!splitExec(QStringLiteral("\"books %f")));
    QVERIFY(!splitExec(QStringLiteral("books 'a %f")));
    QVERIFY(!splitExec(QStringLiteral("  ")));
    QVERIFY(!splitExec(QStringLiteral("sh -c \"books %f\"")));
    QVERIFY(!splitExec(QStringLiteral("sh -c 'books %U; true'")));
}

QTEST_MAIN(tst_DesktopApplications)
#include "tst_desktopapplications.moc"
