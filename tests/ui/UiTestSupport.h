#pragma once

#include "FilePicker.h"
#include "Host.h"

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
    void openWithAssociatedApp(const std::filesystem::path& file) override;

    QList<Error> errors;
    QStringList opened;
};

// A FilePicker that gives the next of its scripted answers; an empty answer is a cancelled
// dialog. `onChoose` runs when the dialog would open.
class ScriptedFilePicker : public FilePicker {
public:
    QString chooseCsvFile(QWidget* parent) override;

    QStringList answers;
    std::function<void()> onChoose;
    int calls = 0;
};

// Watches for modal message boxes from its construction on, notes what each one showed and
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

private:
    void closeShownBox();

    QTimer m_poll;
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
