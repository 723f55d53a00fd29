#include "QtHost.h"

#include "FilePath.h"
#include "StatementHandOver.h"
#include "XdgMime.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class QtStatementDesktop : public StatementDesktop {
public:
    explicit QtStatementDesktop(QWidget* parent) : m_parent(parent) {}

    bool hasStatementApplication(const std::filesystem::path& statement) override
    {
        const QString ofx = fromUtf8(kOfxMimeType);
        return xdgMimeQuery({QStringLiteral("query"), QStringLiteral("filetype"), toQString(statement)}) == ofx &&
               !xdgMimeQuery({QStringLiteral("query"), QStringLiteral("default"), ofx}).isEmpty();
    }

    void open(const std::filesystem::path& statement) override
    {
        QDesktopServices::openUrl(QUrl::fromLocalFile(toQString(statement)));
    }

    bool askToShowFolder(const ImportAdvice& advice) override
    {
        QMessageBox box(QMessageBox::NoIcon, fromUtf8(advice.caption), fromUtf8(advice.text),
                        QMessageBox::Yes | QMessageBox::No, m_parent);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("はい"));
        box.button(QMessageBox::No)->setText(QStringLiteral("いいえ"));
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }

    void showInFolder(const std::filesystem::path& statement) override
    {
        const QFileInfo file(toQString(statement));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage)
            return;
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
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
    QtStatementDesktop desktop(m_parent);
    HandOverStatement(statement, desktop);
}

void QtHost::openWithAssociatedApp(const std::filesystem::path& file)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(toQString(file)));
}
