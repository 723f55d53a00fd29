#pragma once

#include "FilePicker.h"
#include "Host.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

// A Host that records instead of showing and opening.
class RecordingHost : public Host {
public:
    struct Error {
        QString caption;
        QString text;
        friend bool operator==(const Error&, const Error&) = default;
    };

    void showError(std::string_view caption, std::string_view text) override;
    // Records the box and what had been handed over by then (nothing, unless the order is wrong).
    void showWarnings(std::string_view caption, std::string_view text) override;
    void handOverStatement(const std::filesystem::path& statement) override;
    void openWithAssociatedApp(const std::filesystem::path& file) override;

    QList<Error> errors;
    QList<Error> warnings;
    qsizetype openedBeforeWarnings = 0;
    QStringList opened; // statements and help files alike
};

// A FilePicker that gives the next of its scripted answers; an empty answer is a cancelled
// dialog. `onChoose` runs when the dialog would open.
class ScriptedFilePicker : public FilePicker {
public:
    std::filesystem::path chooseCsvFile(QWidget* parent) override;

    QStringList answers;
    std::function<void()> onChoose;
    int calls = 0;
};

// True once `dialog` is up and its exec() loop runs: it is the visible active modal widget and the
// thread's event loop level is above `levelWhenArmed`, the level at which the code that opens it
// runs. A dialog answered any earlier, while exec() is still inside show() (a file dialog processes
// events there while its model fills in), is closed before exec() enters its loop, and exec() then
// waits for ever.
bool dialogIsRunning(const QDialog* dialog, int levelWhenArmed);

// Arms a one-time answer for the next modal dialog of type `Dialog` opened at the current event loop
// level (arm it directly before the call that opens the dialog): `answer` runs once the dialog's own
// loop runs and, when given, `ready` holds; it may choose, type, accept or reject.
void answerNextDialog(const QMetaObject& kind, std::function<void(QDialog&)> answer,
                      std::function<bool(QDialog&)> ready = {});

template <typename Dialog>
void answerNextDialog(std::function<void(Dialog&)> answer, std::function<bool(Dialog&)> ready = {})
{
    answerNextDialog(
        Dialog::staticMetaObject, [answer](QDialog& dialog) { answer(static_cast<Dialog&>(dialog)); },
        ready ? [ready](QDialog& dialog) { return ready(static_cast<Dialog&>(dialog)); }
              : std::function<bool(QDialog&)>());
}

// Ends the test program, naming every window still there, when a test function has been inside a
// modal event loop for too long: a dialog nobody answers then fails in seconds, and says which one,
// instead of running into the test's timeout. Make one in init() and drop it in cleanup().
class HangWatchdog : public QObject {
public:
    explicit HangWatchdog(int seconds = 8);

private:
    void check();

    QTimer m_timer;
    int m_seconds;
};

// The windows still there, for a failure message: class, object name, title, and whether each is
// visible and modal. Empty when there are none.
QString describeTopLevelWidgets();

// Watches for modal message boxes from its construction on (make it at the event loop level where
// the boxes open, as for answerNextDialog), notes what each one showed and
// closes it with its first button, so that a test never hangs on a box it did not expect.
// Compare `seen` at the end of the test: an unexpected box shows up there.
class MessageBoxCloser : public QObject {
public:
    struct Seen {
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        qsizetype buttons = 0;
        friend bool operator==(const Seen&, const Seen&) = default;
    };

    MessageBoxCloser();

    QList<Seen> seen;
    // Runs while a box is up, just before it is closed.
    std::function<void()> onBox;
    // The button the box is closed with; none: its first.
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    // Closes the box with the Return key instead, as a user who takes its default button does.
    bool answerWithReturn = false;

private:
    void closeShownBox();

    QTimer m_poll;
    int m_level;
};

char* toString(const MessageBoxCloser::Seen& seen);
char* toString(const RecordingHost::Error& error);

// Points the per-user settings of every QSettings made from now on at a fresh temporary directory,
// so that no test reads or writes the real user's settings.
class TemporarySettings {
public:
    TemporarySettings();

    QString path() const { return m_dir.path(); }
    // Makes every following write fail: the settings directory becomes a regular file.
    void makeUnwritable();

private:
    QTemporaryDir m_dir;
};

// The valid bank CSV fixture shared by the window tests.
QString statementFixture();
// "Zumbrel.ofx" beside the running test executable, where every conversion of the window writes.
QString outputBesideExecutable();

// A desktop of the test's own, in the scratch home that scratch-home.sh made: the session type
// XDG_CURRENT_DESKTOP names, the user's data and configuration folders emptied of desktop entries
// and mimeapps.list files, and the system's ones (XDG_DATA_DIRS, XDG_CONFIG_DIRS) pointed at empty
// folders of the test's, so that nothing installed on the machine is seen.
//
// Stand-in applications are desktop entries whose Exec runs a script that writes its name and its
// arguments, one a line, into a FIFO; `nextStart()` reads them, waiting until a stand-in has been
// started and has written them (empty where none comes).
class TestDesktop {
public:
    explicit TestDesktop(const QByteArray& currentDesktop);
    ~TestDesktop();

    // Writes a desktop entry with `body` (the lines after "[Desktop Entry]") under the user's
    // applications folder, at `relativePath` ("books.desktop", "kde4/books.desktop"), or under the
    // system's where `system`.
    void addEntry(const QString& relativePath, const QByteArray& body, bool system = false);
    // A stand-in application with the id `name`.desktop that lists `mimeTypes` ("text/plain;").
    void addStandIn(const QString& name, const QByteArray& mimeTypes, bool system = false);
    // Writes a mimeapps.list (or a desktop's own, "kde-mimeapps.list") into the user's
    // configuration folder, or into the system's where `system`.
    void writeList(const QString& fileName, const QByteArray& body, bool system = false);
    // The name and the arguments of the next stand-in started.
    QStringList nextStart();

    QString userData() const { return m_userData; }

private:
    QString m_userData;
    QString m_userConfig;
    QString m_systemData;
    QString m_systemConfig;
    QString m_standIn;
    QString m_fifo;
};
