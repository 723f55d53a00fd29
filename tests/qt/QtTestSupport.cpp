#include "QtTestSupport.h"

#include "FilePath.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void RecordingHost::showError(std::string_view caption, std::string_view text)
{
    errors.append({fromUtf8(caption), fromUtf8(text)});
}

void RecordingHost::showWarnings(std::string_view caption, std::string_view text)
{
    warnings.append({fromUtf8(caption), fromUtf8(text)});
    // Overwritten by each call, so it tells of the last warning box: a statement handed over
    // before the box gives 1 instead of 0.
    openedBeforeWarnings = opened.size();
}

void RecordingHost::handOverStatement(const std::filesystem::path& statement)
{
    opened.append(toQString(statement));
}

void RecordingHost::openWithAssociatedApp(const std::filesystem::path& file)
{
    opened.append(toQString(file));
}

// The call is counted and `onChoose` runs before an answer is taken, so `onChoose` may still add
// the answer this call returns. Each answer is used up, and an exhausted list acts like a
// cancelled dialog.
std::filesystem::path ScriptedFilePicker::chooseCsvFile(QWidget*)
{
    ++calls;
    if (onChoose)
        onChoose();
    return answers.isEmpty() ? std::filesystem::path() : toFsPath(answers.takeFirst());
}

bool dialogIsRunning(const QDialog* dialog, int levelWhenArmed)
{
    // The comparison is strict: armed from a test function at level 0, a dialog counts only once
    // its exec() has raised the level to 1. A null dialog gives false, so callers may pass the
    // result of a failed cast.
    return dialog && dialog == QApplication::activeModalWidget() && dialog->isVisible() &&
           QThread::currentThread()->loopLevel() > levelWhenArmed;
}

// Only a reference to `kind` is kept until the dialog comes, which suits a class's static
// meta-object but not a temporary. Dialogs of derived types match too. While the type, the level
// or `ready` does not fit, the timer goes on and tries again 10 ms later.
void answerNextDialog(const QMetaObject& kind, std::function<void(QDialog&)> answer,
                      std::function<bool(QDialog&)> ready)
{
    const int level = QThread::currentThread()->loopLevel();
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &kind, level, answer, ready] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !kind.cast(dialog) || !dialogIsRunning(dialog, level) || (ready && !ready(*dialog)))
            return;
        // Stopped before `answer` runs, so that one arming answers one dialog even if the answer
        // opens another. deleteLater() and not delete, because this lambda belongs to the timer's
        // connection and is still running.
        poll->stop();
        poll->deleteLater();
        answer(*dialog);
    });
    poll->start(10);
}

HangWatchdog::HangWatchdog(int seconds) : m_seconds(seconds)
{
    // Looks once, at the deadline (8 gives 8000 ms). The timer needs a running event loop to fire,
    // so a test function that never processes events is not caught.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HangWatchdog::check);
    m_timer.start(seconds * 1000);
}

void HangWatchdog::check()
{
    // Outside any modal loop the test is waiting on a condition of its own, which times out by itself.
    if (QThread::currentThread()->loopLevel() == 0)
        return;
    qFatal("still inside a modal event loop after %d s; windows: %s", m_seconds, qPrintable(describeTopLevelWidgets()));
}

QString describeTopLevelWidgets()
{
    QStringList windows;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        // All five strings go into one arg() call, which replaces the markers in a single pass, so
        // a title that itself holds "%4" is shown unchanged.
        windows.append(
            QStringLiteral("%1 \"%2\" titled \"%3\" (%4%5)")
                .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                     widget->windowTitle(), widget->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden"),
                     widget == QApplication::activeModalWidget() ? QStringLiteral(", active modal") : QString()));
    }
    return windows.join(QStringLiteral("; "));
}

MessageBoxCloser::MessageBoxCloser() : m_level(QThread::currentThread()->loopLevel())
{
    connect(&m_poll, &QTimer::timeout, this, &MessageBoxCloser::closeShownBox);
    m_poll.start(10);
}

void MessageBoxCloser::closeShownBox()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!dialogIsRunning(box, m_level))
        return;
    // Noted before the hook and the click, since the box may be gone once it is closed.
    seen.append({box->windowTitle(), box->text(), box->icon(), box->buttons().size()});
    if (onBox)
        onBox();
    // The Return key takes precedence over `answer`. A box without buttons can only be rejected,
    // and an `answer` the box does not offer falls back to its first button, so that the box still
    // closes.
    if (answerWithReturn)
        QTest::keyClick(box, Qt::Key_Return);
    else if (box->buttons().isEmpty())
        box->reject();
    else if (answer != QMessageBox::NoButton && box->button(answer))
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    else
        QTest::mouseClick(box->buttons().constFirst(), Qt::LeftButton);
}

// QCOMPARE finds this overload by the argument's type when it reports a mismatch, and frees the
// returned array itself.
char* toString(const MessageBoxCloser::Seen& seen)
{
    return QTest::toString(QStringLiteral("box(caption=\"%1\", text=\"%2\", icon=%3, buttons=%4)")
                               .arg(seen.caption, seen.text)
                               .arg(int(seen.icon))
                               .arg(seen.buttons));
}

char* toString(const RecordingHost::Error& error)
{
    return QTest::toString(QStringLiteral("error(caption=\"%1\", text=\"%2\")").arg(error.caption, error.text));
}

TemporarySettings::TemporarySettings()
{
    // Both formats are redirected, so settings opened either way land in the temporary directory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

void TemporarySettings::makeUnwritable()
{
    // A regular file where a directory is needed defeats every write, even one made as root.
    const QString blocker = m_dir.filePath(QStringLiteral("not-a-directory"));
    QFile file(blocker);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(blocker));
    file.close();
    // The settings file would now lie below a regular file, so its folders cannot be created.
    // path() still returns the directory above.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocker);
}

QString statementFixture()
{
    return QStringLiteral(ZUMBREL_UI_TEST_DATA "/statement.csv");
}

QString outputBesideExecutable()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Zumbrel.ofx");
}

namespace {

// The constructor of TestDesktop deletes below these folders, so the run is aborted here unless
// the variable names a scratch folder.
QString scratchFolder(const char* variable)
{
    const QString folder = qEnvironmentVariable(variable);
    if (folder.isEmpty() || !folder.contains(QStringLiteral("zumbrel-test")))
        qFatal("%s is not a scratch folder: run the test through scratch-home.sh", variable);
    return folder;
}

// Creates the missing parent folders and replaces a file already there, so a second write to the
// same path leaves only the new text.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

TestDesktop::TestDesktop(const QByteArray& currentDesktop)
    : m_userData(scratchFolder("XDG_DATA_HOME")), m_userConfig(scratchFolder("XDG_CONFIG_HOME"))
{
    // The other paths are siblings of the data folder: with /tmp/zumbrel-test/data the system's
    // data goes to /tmp/zumbrel-test/system-data.
    const QString scratch = QFileInfo(m_userData).absolutePath();
    m_systemData = scratch + QStringLiteral("/system-data");
    m_systemConfig = scratch + QStringLiteral("/system-config");
    m_standIn = scratch + QStringLiteral("/stand-in-application");
    m_fifo = scratch + QStringLiteral("/started");
    // Each desktop of a test program uses the same folders, so what the previous test row wrote
    // has to go first. The pattern below also matches "kde-mimeapps.list".
    for (const QString& folder : {m_userData + QStringLiteral("/applications"), m_systemData, m_systemConfig})
        QDir(folder).removeRecursively();
    for (const QString& list : QDir(m_userConfig).entryList({QStringLiteral("*mimeapps.list")}, QDir::Files))
        QFile::remove(m_userConfig + u'/' + list);
    QDir().mkpath(m_systemData);
    QDir().mkpath(m_systemConfig);
    qputenv("XDG_CURRENT_DESKTOP", currentDesktop);
    qputenv("XDG_DATA_DIRS", m_systemData.toUtf8());
    qputenv("XDG_CONFIG_DIRS", m_systemConfig.toUtf8());
    // The script reads this variable, which it inherits through the environment of whatever starts
    // it.
    qputenv("ZUMBREL_STAND_IN_FIFO", m_fifo.toUtf8());
    writeFile(m_standIn, "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$ZUMBREL_STAND_IN_FIFO\"\n");
    QFile::setPermissions(m_standIn, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // mkfifo() fails on a name that exists, such as one left by a run that was aborted.
    QFile::remove(m_fifo);
    if (mkfifo(QFile::encodeName(m_fifo).constData(), 0600) != 0)
        qFatal("cannot make the FIFO %s", qPrintable(m_fifo));
}

TestDesktop::~TestDesktop()
{
    QFile::remove(m_fifo);
}

void TestDesktop::addEntry(const QString& relativePath, const QByteArray& body, bool system)
{
    writeFile((system ? m_systemData : m_userData) + QStringLiteral("/applications/") + relativePath,
              "[Desktop Entry]\n" + body);
}

// For "books" the command is the script followed by `books %f`, so nextStart() returns {"books",
// file}. The name stands unquoted in the Exec line and must be a single word.
void TestDesktop::addStandIn(const QString& name, const QByteArray& mimeTypes, bool system)
{
    // The stand-in's name comes first among the arguments it writes.
    addEntry(name + QStringLiteral(".desktop"),
             "Type=Application\nName=" + name.toUtf8() + "\nExec=\"" + m_standIn.toUtf8() + "\" " +
                 name.toUtf8() + " %f\nMimeType=" + mimeTypes + "\n",
             system);
}

void TestDesktop::writeList(const QString& fileName, const QByteArray& body, bool system)
{
    writeFile((system ? m_systemConfig : m_userConfig) + u'/' + fileName, body);
}

// O_NONBLOCK lets the open succeed before there is a writer; a blocking open would wait without
// the limit that poll() sets.
QStringList TestDesktop::nextStart()
{
    // Waits for a stand-in to open the FIFO and write, then reads to the end of what it wrote. A
    // stand-in that never comes ends the wait after a generous limit, a fault rather than a timing,
    // so that the test fails on what it got instead of hanging.
    const int fd = ::open(QFile::encodeName(m_fifo).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return {};
    QByteArray bytes;
    for (;;) {
        // The 20 s apply to each wait, not to the whole read. A read of 0 bytes means that the
        // writer has closed its end, while EAGAIN only leads to another wait.
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 20000) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, n);
        else if (n == 0 || errno != EAGAIN)
            break;
    }
    ::close(fd);
    // Decoded only when complete, as a 4096-byte read may cut a UTF-8 character in two.
    // "books\n/a\n" splits into "books", "/a" and an empty last piece, which is dropped; no bytes
    // at all give an empty list.
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}
