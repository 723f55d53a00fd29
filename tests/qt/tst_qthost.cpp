#include "FilePath.h"
#include "QtHost.h"
#include "QtTestSupport.h"
#include "StatementHandOver.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <memory>

// Stands in for the desktop's handler of file: URLs.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Keeps a list rather than the last URL, so that a file opened twice fails the comparison.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this by its name through the meta-object system, so it has to stay a
    // slot that takes one QUrl.
    void open(const QUrl& url) { urls.append(url); }
};

class tst_QtHost : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void errorIsAPlainBoxWithOneButton();
    void warningsAreABoxWithTheWarningIconAndOneButton();
    void fileGoesToTheDesktopsOpen();
    void statementGoesToTheApplicationThatClaimsItsTypeInEverySessionType_data();
    void statementGoesToTheApplicationThatClaimsItsTypeInEverySessionType();
    void withoutAFinanceApplicationTheUserIsAdvisedAndNoTextEditorGetsIt_data();
    void withoutAFinanceApplicationTheUserIsAdvisedAndNoTextEditorGetsIt();
    void aFinanceApplicationThatCannotBeStartedGivesTheAdvice();
    void whereNoFileManagerAnswersTheFolderGoesToTheFolderApplicationOrTheUserIsTold_data();
    void whereNoFileManagerAnswersTheFolderGoesToTheFolderApplicationOrTheUserIsTold();

private:
    std::unique_ptr<HangWatchdog> m_watchdog;
};

void tst_QtHost::init()
{
    // Runs before each data row as well as each plain test, so a row gets a watchdog of its own.
    m_watchdog = std::make_unique<HangWatchdog>();
}

void tst_QtHost::cleanup()
{
    m_watchdog.reset();
    // Takes back the handler set by fileGoesToTheDesktopsOpen(). It is done here because a failed
    // QCOMPARE leaves that test at once, while cleanup() still runs.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), qPrintable(describeTopLevelWidgets()));
}

void tst_QtHost::errorIsAPlainBoxWithOneButton()
{
    MessageBoxCloser closer;
    QtHost host;

    host.showError("エラー", "OFXファイルを開けません");

    const MessageBoxCloser::Seen expected{QStringLiteral("エラー"), QStringLiteral("OFXファイルを開けません"),
                                          QMessageBox::NoIcon, 1};
    // Comparing the whole list also catches a second box. The 1 is the number of buttons.
    QCOMPARE(closer.seen, QList<MessageBoxCloser::Seen>{expected});
}

void tst_QtHost::warningsAreABoxWithTheWarningIconAndOneButton()
{
    MessageBoxCloser closer;
    QtHost host;

    host.showWarnings("Zumbrel: 明細の確認", "a.csv の 3 行目: 残高 900 が…");

    const MessageBoxCloser::Seen expected{QStringLiteral("Zumbrel: 明細の確認"),
                                          QStringLiteral("a.csv の 3 行目: 残高 900 が…"), QMessageBox::Warning, 1};
    QCOMPARE(closer.seen, QList<MessageBoxCloser::Seen>{expected});
}

void tst_QtHost::fileGoesToTheDesktopsOpen()
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    // The file is not created, since the recorder only notes the URL. The space and the Japanese
    // characters check that the path survives the way through toFsPath() and back into a URL.
    const QString file = QDir::temp().filePath(QStringLiteral("口座 明細/Zumbrel.ofx"));
    QtHost host;

    host.openWithAssociatedApp(toFsPath(file));

    QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(file)});
}

namespace {

QString writeStatement()
{
    // HOME is read on each call, so the tests call this after making their TestDesktop.
    const QString file = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("明細 2024/Zumbrel.ofx"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n<OFX>\n</OFX>\n");
    return file;
}

// A desktop where a text editor is the user's application for plain text, as Kate is on KDE
// Plasma: it claims text/plain, the OFX type's parent, and is its default in the system's list and
// in the session's own.
void installTextEditor(TestDesktop& desktop)
{
    desktop.addStandIn(QStringLiteral("editor"), "text/plain;", true);
    desktop.writeList(QStringLiteral("mimeapps.list"), "[Default Applications]\ntext/plain=editor.desktop;\n", true);
    // Desktop-specific lists carry the session's name in lower case, so "KDE" is matched by
    // kde-mimeapps.list. The empty session type has no such list and is left with the plain
    // mimeapps.list.
    for (const char* session : {"gnome", "kde", "xfce", "x-generic"})
        desktop.writeList(QString::fromLatin1(session) + QStringLiteral("-mimeapps.list"),
                          "[Default Applications]\ntext/plain=editor.desktop;\n");
}

const QByteArray kSessionTypes[] = {"X-Generic", "", "GNOME", "KDE", "XFCE"};

void addSessionTypes()
{
    // An empty session type would give a row without a readable name, so it gets one in words.
    for (const QByteArray& session : kSessionTypes)
        QTest::newRow(session.isEmpty() ? "no session type" : session.constData()) << session;
}

// The stand-in file manager, on the session bus of the test's own (dbus-run-session), for as long as
// it lives; `showItems()` gives the URIs it was asked to show.
class StandInFileManager {
public:
    StandInFileManager()
    {
        m_record = QDir(qEnvironmentVariable("TMPDIR")).filePath(QStringLiteral("shown-items"));
        // Drops the record of an earlier row. Otherwise the row that answers No could find the
        // file shown by the row before it.
        QFile::remove(m_record);
        m_process.start(QStringLiteral(ZUMBREL_STAND_IN_FILE_MANAGER), {m_record});
        // Waits up to five seconds for the program's "ready" line, so that a test doesn't hand
        // over a statement before the file manager can answer. If the program fails to start or
        // prints something else, ready() stays false.
        m_ready = m_process.waitForReadyRead(5000) && m_process.readLine().trimmed() == "ready";
    }
    ~StandInFileManager()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool ready() const { return m_ready; }
    QStringList showItems() const
    {
        QFile record(m_record);
        // No record means that nothing was shown, which is what the row answering No expects.
        if (!record.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QProcess m_process;
    QString m_record;
    bool m_ready = false;
};

} // namespace

// A macro rather than a function, because QSKIP returns from the function it stands in and has to
// leave the test itself.
#define SKIP_WITHOUT_SESSION_BUS()                                                                                     \
    if (!QDBusConnection::sessionBus().isConnected())                                                                  \
    QSKIP("no session bus: the test runs under dbus-run-session (Debian package dbus-daemon), which is missing")

void tst_QtHost::statementGoesToTheApplicationThatClaimsItsTypeInEverySessionType_data()
{
    QTest::addColumn<QByteArray>("session");
    addSessionTypes();
}

void tst_QtHost::statementGoesToTheApplicationThatClaimsItsTypeInEverySessionType()
{
    QFETCH(QByteArray, session);
    TestDesktop desktop(session);
    installTextEditor(desktop);
    // The editor claims only the parent type, text/plain, while this entry claims the OFX type
    // itself, so the closer match has to win over the editor's place as default.
    desktop.addStandIn(QStringLiteral("books"), "application/x-ofx;application/x-gnucash;", true);
    const QString file = writeStatement();
    MessageBoxCloser closer;
    QtHost host;

    host.handOverStatement(toFsPath(file));

    QCOMPARE(desktop.nextStart(), (QStringList{QStringLiteral("books"), file}));
    QCOMPARE(closer.seen, QList<MessageBoxCloser::Seen>{});
}

void tst_QtHost::withoutAFinanceApplicationTheUserIsAdvisedAndNoTextEditorGetsIt_data()
{
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<bool>("returnKey");
    for (const QByteArray& session : kSessionTypes) {
        const QByteArray name = session.isEmpty() ? QByteArray("no session type") : session;
        QTest::newRow(name + ", Return takes the default answer") << session << true;
        QTest::newRow(name + ", No") << session << false;
    }
}

void tst_QtHost::withoutAFinanceApplicationTheUserIsAdvisedAndNoTextEditorGetsIt()
{
    QFETCH(QByteArray, session);
    QFETCH(bool, returnKey);
    SKIP_WITHOUT_SESSION_BUS();
    TestDesktop desktop(session);
    installTextEditor(desktop);
    StandInFileManager fileManager;
    QVERIFY(fileManager.ready());
    const QString file = writeStatement();
    MessageBoxCloser closer;
    closer.answerWithReturn = returnKey;
    // Set in both rows, yet the Return row expects the file to be shown: there the box's default
    // button has to decide, not this answer.
    closer.answer = QMessageBox::No;
    QtHost host;

    host.handOverStatement(toFsPath(file));

    // A text editor would have taken the box's place.
    QCOMPARE(closer.seen.size(), 1);
    // Taken from the function that words the advice, so rewording it doesn't break the test. The
    // check for the path below is separate, as this comparison alone would pass without it.
    const std::string text = ImportAdviceFor(toFsPath(file)).text;
    QCOMPARE(closer.seen[0],
             (MessageBoxCloser::Seen{QStringLiteral("Zumbrel"), QString::fromStdString(text), QMessageBox::NoIcon, 2}));
    QVERIFY(closer.seen[0].text.contains(file));
    // はい, the default, shows the statement selected in its folder; いいえ nothing.
    const QStringList shown{QUrl::fromLocalFile(file).toString()};
    // Read once without waiting, so the request has to be recorded by the time handOverStatement()
    // returns.
    QCOMPARE(fileManager.showItems(), returnKey ? shown : QStringList{});
}

// An entry left behind by an application since removed: nothing starts, and the user is told.
void tst_QtHost::aFinanceApplicationThatCannotBeStartedGivesTheAdvice()
{
    TestDesktop desktop("KDE");
    installTextEditor(desktop);
    // The entry claims the OFX type, so it is a candidate like a working one, and only starting
    // its program fails.
    desktop.addEntry(QStringLiteral("books.desktop"),
                     "Type=Application\nName=Books\nExec=/nonexistent/books %f\nMimeType=application/x-ofx;\n", true);
    const QString file = writeStatement();
    MessageBoxCloser closer;
    closer.answer = QMessageBox::No;
    QtHost host;

    host.handOverStatement(toFsPath(file));

    // A failed size check leaves the test here, before seen[0] could reach past the end of an
    // empty list.
    QCOMPARE(closer.seen.size(), 1);
    QCOMPARE(closer.seen[0].text, QString::fromStdString(ImportAdviceFor(toFsPath(file)).text));
}

void tst_QtHost::whereNoFileManagerAnswersTheFolderGoesToTheFolderApplicationOrTheUserIsTold_data()
{
    QTest::addColumn<bool>("folderApplication");
    QTest::newRow("an application for folders") << true;
    QTest::newRow("none") << false;
}

void tst_QtHost::whereNoFileManagerAnswersTheFolderGoesToTheFolderApplicationOrTheUserIsTold()
{
    QFETCH(bool, folderApplication);
    TestDesktop desktop("X-Generic");
    installTextEditor(desktop);
    if (folderApplication)
        desktop.addStandIn(QStringLiteral("files"), "inode/directory;");
    const QString file = writeStatement();
    MessageBoxCloser closer;
    closer.answer = QMessageBox::Yes;
    QtHost host;

    host.handOverStatement(toFsPath(file));

    // value(0) gives an empty entry if no box came up, so the comparison fails instead of reading
    // past the end.
    QCOMPARE(closer.seen.value(0).text, QString::fromStdString(ImportAdviceFor(toFsPath(file)).text));
    const QString folder = QFileInfo(file).absolutePath();
    if (folderApplication) {
        QCOMPARE(closer.seen.size(), 1);
        // The application gets the folder, not the statement: for ".../明細 2024/Zumbrel.ofx" that
        // is ".../明細 2024".
        QCOMPARE(desktop.nextStart(), (QStringList{QStringLiteral("files"), folder}));
    } else {
        // The advice comes first, then a notice with a single button that ends with the folder's
        // path, so the user can find it by hand.
        QCOMPARE(closer.seen.size(), 2);
        const ImportAdvice notice = FolderNoticeFor(toFsPath(file));
        QCOMPARE(closer.seen[1], (MessageBoxCloser::Seen{QString::fromStdString(notice.caption),
                                                          QString::fromStdString(notice.text), QMessageBox::NoIcon, 1}));
        QVERIFY(closer.seen[1].text.endsWith(folder));
    }
}

// The .moc file is included below because classes with Q_OBJECT are defined in this source file
// and not in a header.
QTEST_MAIN(tst_QtHost)
#include "tst_qthost.moc"
