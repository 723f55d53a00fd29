/*
 * Lets window tests run with no one at the screen. Host calls and file choices go through
 * in-memory lists, a polling timer notes and dismisses message boxes, and settings are redirected
 * to a temporary directory. The timer needs a running event loop, which a modal box provides while
 * it is open, so the closer must exist before the call that may open one.
 */
#include "UiTestSupport.h"

#include "FilePath.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTest>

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

void RecordingHost::openWithAssociatedApp(const std::filesystem::path& file)
{
    opened.append(toQString(file));
}

QString ScriptedFilePicker::chooseCsvFile(QWidget*)
{
    ++calls;
    if (onChoose)
        onChoose();
    // Running out of answers reads as a cancelled dialog too.
    return answers.isEmpty() ? QString() : answers.takeFirst();
}

MessageBoxCloser::MessageBoxCloser()
{
    connect(&m_poll, &QTimer::timeout, this, &MessageBoxCloser::closeShownBox);
    m_poll.start(10);
}

void MessageBoxCloser::closeShownBox()
{
    // Other modal widgets, such as a file dialog, fail the cast and stay open.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    // Noted before the click, because the box may be gone once it is closed.
    seen.append({box->windowTitle(), box->text(), box->icon(), box->buttons().size()});
    if (onBox)
        onBox();
    // With no button to click, rejecting the box is what ends its loop.
    if (box->buttons().isEmpty())
        box->reject();
    else
        QTest::mouseClick(box->buttons().constFirst(), Qt::LeftButton);
}

char* toString(const MessageBoxCloser::Seen& seen)
{
    // QTest::toString allocates the text, and whoever receives it frees it with delete[].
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
