/*
 * Runs QtHost against the real Qt desktop calls with no person present. A closer answers the error
 * box and keeps what it showed, while a handler for file URLs catches what would otherwise open in
 * another program. Each test gets a new watchdog, and cleanup removes the handler and requires
 * that no window is left.
 */
#include "FilePath.h"
#include "QtHost.h"
#include "QtTestSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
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
    // The slot is found by its name at run time, so renaming UrlRecorder::open() still compiles
    // but breaks this.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    // The space and the Japanese characters have to survive toFsPath() and the way back into a
    // URL.
    const QString file = QDir::temp().filePath(QStringLiteral("口座 明細/Zumbrel.ofx"));
    QtHost host;

    host.openWithAssociatedApp(toFsPath(file));

    QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(file)});
}

QTEST_MAIN(tst_QtHost)
#include "tst_qthost.moc"
