/*
 * Shows the conversion's messages in modal boxes and passes files on to the desktop. Each box
 * blocks its caller until it is closed, and its UTF-8 text is converted first. A finished
 * statement goes to HandOverStatement together with a short-lived adapter, through which the
 * desktop is reached and the user asked.
 */
#include "QtHost.h"

#include "DesktopApplications.h"
#include "FilePath.h"
#include "StatementHandOver.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include <optional>

namespace {

QString fromUtf8(std::string_view text)
{
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class QtStatementDesktop : public StatementDesktop {
public:
    explicit QtStatementDesktop(QWidget* parent) : m_parent(parent) {}

    bool openInStatementApplication(const std::filesystem::path& statement) override
    {
        const std::optional<DesktopApplication> application = applicationFor(fromUtf8(kOfxMimeType));
        // The check comes first because an empty optional must not be dereferenced; a failed
        // launch gives false as well.
        return application && launch(*application, toQString(statement));
    }

    bool askToShowFolder(const ImportAdvice& advice) override
    {
        QMessageBox box(QMessageBox::NoIcon, fromUtf8(advice.caption), fromUtf8(advice.text),
                        QMessageBox::Yes | QMessageBox::No, m_parent);
        // Only the labels change: the buttons keep their roles, so exec() still returns Yes or No,
        // and Escape counts as No.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("はい"));
        box.button(QMessageBox::No)->setText(QStringLiteral("いいえ"));
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }

    // The file manager's ShowItems on the session bus selects the statement; where no file manager
    // answers, the application the desktop opens folders with gets the folder.
    bool showInFolder(const std::filesystem::path& statement) override
    {
        const QFileInfo file(toQString(statement));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of URIs and then a startup ID, in this order. The path is made
        // absolute because the file manager has a working directory of its own.
        call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
        const QDBusConnection bus = QDBusConnection::sessionBus();
        // Waits at most 5000 ms, with the window blocked meanwhile. A timeout or an error comes
        // back as another message type and leads to the fallback below.
        if (bus.isConnected() && bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage)
            return true;
        const std::optional<DesktopApplication> folders = applicationFor(QStringLiteral("inode/directory"));
        // For "/data/Zumbrel.ofx" the application gets "/data", so the statement is not selected
        // there.
        return folders && launch(*folders, file.absolutePath());
    }

    void tell(const ImportAdvice& notice) override
    {
        QMessageBox box(QMessageBox::NoIcon, fromUtf8(notice.caption), fromUtf8(notice.text), QMessageBox::Ok,
                        m_parent);
        box.exec();
    }

private:
    QWidget* m_parent;
};

} // namespace

QtHost::QtHost(QWidget* parent) : m_parent(parent) {}

void QtHost::showError(std::string_view caption, std::string_view text)
{
    QMessageBox box(QMessageBox::NoIcon, fromUtf8(caption), fromUtf8(text), QMessageBox::Ok, m_parent);
    box.exec();
}

void QtHost::showWarnings(std::string_view caption, std::string_view text)
{
    QMessageBox box(QMessageBox::Warning, fromUtf8(caption), fromUtf8(text), QMessageBox::Ok, m_parent);
    box.setObjectName(QStringLiteral("WarningsBox"));
    box.exec();
}

void QtHost::handOverStatement(const std::filesystem::path& statement)
{
    // The adapter lives only for this call, so nothing may keep a reference to it afterwards.
    QtStatementDesktop desktop(m_parent);
    HandOverStatement(statement, desktop);
}

void QtHost::openWithAssociatedApp(const std::filesystem::path& file)
{
    // Building the URL from a local path keeps characters such as "#" part of the file name.
    QDesktopServices::openUrl(QUrl::fromLocalFile(toQString(file)));
}
