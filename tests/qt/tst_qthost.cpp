#include "FilePath.h"
#include "QtHost.h"
#include "QtTestSupport.h"
#include "StatementHandOver.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <memory>

// Stands in for the desktop's handler of file: URLs.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class tst_QtHost : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void errorIsAPlainBoxWithOneButton();
    void fileGoesToTheDesktopsOpen();
    void statementGoesToTheApplicationForItsType();
    void withoutAnApplicationTheStatementIsNotHandedOnAndTheUserIsTold_data();
    void withoutAnApplicationTheStatementIsNotHandedOnAndTheUserIsTold();

private:
    std::unique_ptr<HangWatchdog> m_watchdog;
};

void tst_QtHost::init()
{
    m_watchdog = std::make_unique<HangWatchdog>();
}

void tst_QtHost::cleanup()
{
    m_watchdog.reset();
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
    QCOMPARE(closer.seen, QList<MessageBoxCloser::Seen>{expected});
}

void tst_QtHost::fileGoesToTheDesktopsOpen()
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    const QString file = QDir::temp().filePath(QStringLiteral("口座 明細/Zumbrel.ofx"));
    QtHost host;

    host.openWithAssociatedApp(toFsPath(file));

    QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(file)});
}

namespace {

// The user's own data folder (the test's scratch home) as a session of `desktop` meets it: the OFX
// type installed or not, a finance application claiming it or not. xdg-mime answers from GIO's
// database in a GNOME session.
void prepareDesktop(const QByteArray& desktop, bool typeInstalled, bool application)
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    QVERIFY2(!data.isEmpty() && data.contains(QStringLiteral("zumbrel-test")), "not run through scratch-home.sh");
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    // No file manager to ask for ShowItems: the folder goes to the desktop's "open".
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    QDir(data + "/mime").removeRecursively();
    QDir(data + "/applications").removeRecursively();
    QDir().mkpath(data + "/mime/packages");
    QDir().mkpath(data + "/applications");
    if (typeInstalled) {
        QVERIFY(QFile::copy(QStringLiteral(ZUMBREL_MIME_DEFINITION), data + "/mime/packages/zumbrel.xml"));
        QCOMPARE(QProcess::execute(QStringLiteral("update-mime-database"), {data + "/mime"}), 0);
    }
    if (application) {
        QFile entry(data + "/applications/books.desktop");
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Books\nExec=true %f\nMimeType=application/x-ofx;\n");
        entry.close();
        QCOMPARE(QProcess::execute(QStringLiteral("update-desktop-database"), {data + "/applications"}), 0);
    }
}

QString writeStatement()
{
    const QString file = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("明細/Zumbrel.ofx"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n<OFX>\n</OFX>\n");
    return file;
}

} // namespace

void tst_QtHost::statementGoesToTheApplicationForItsType()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        QSKIP("GIO's gio (Debian package libglib2.0-bin), which xdg-mime asks in a GNOME session, is missing");
    prepareDesktop("GNOME", true, true);
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    const QString file = writeStatement();
    MessageBoxCloser closer;
    QtHost host;

    host.handOverStatement(toFsPath(file));

    QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(file)});
    QVERIFY(closer.seen.isEmpty());
}

void tst_QtHost::withoutAnApplicationTheStatementIsNotHandedOnAndTheUserIsTold_data()
{
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<bool>("typeInstalled");
    QTest::addColumn<bool>("application");
    QTest::addColumn<bool>("showFolder");
    QTest::newRow("type installed, nothing claims it") << QByteArray("GNOME") << true << false << true;
    QTest::newRow("claimed, but the type unknown: a text editor would get it")
        << QByteArray("GNOME") << false << true << false;
}

void tst_QtHost::withoutAnApplicationTheStatementIsNotHandedOnAndTheUserIsTold()
{
    QFETCH(QByteArray, desktop);
    QFETCH(bool, typeInstalled);
    QFETCH(bool, application);
    QFETCH(bool, showFolder);
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        QSKIP("GIO's gio (Debian package libglib2.0-bin), which xdg-mime asks in a GNOME session, is missing");
    prepareDesktop(desktop, typeInstalled, application);
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    const QString file = writeStatement();
    MessageBoxCloser closer;
    closer.answer = showFolder ? QMessageBox::Yes : QMessageBox::No;
    QtHost host;

    host.handOverStatement(toFsPath(file));

    QCOMPARE(closer.seen.size(), 1);
    const std::string text = ImportAdviceFor(toFsPath(file)).text;
    QCOMPARE(closer.seen[0],
             (MessageBoxCloser::Seen{QStringLiteral("Zumbrel"), QString::fromStdString(text), QMessageBox::NoIcon, 2}));
    QVERIFY(closer.seen[0].text.contains(file));
    QVERIFY(closer.seen[0].text.contains(QStringLiteral("「ファイル」→「インポート」→「OFX/QFX をインポート...」")));
    // The statement itself never goes to the desktop's "open"; its folder does when asked for.
    const QList<QUrl> folder{QUrl::fromLocalFile(QFileInfo(file).absolutePath())};
    QCOMPARE(recorder.urls, showFolder ? folder : QList<QUrl>{});
}

QTEST_MAIN(tst_QtHost)
#include "tst_qthost.moc"
