/*
 * Shows the conversion's errors and opens its files through Qt, turning UTF-8 text and filesystem
 * paths into QString first.
 */
#include "QtHost.h"

#include "FilePath.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace {

QString fromUtf8(std::string_view text)
{
    // The size is passed along because a string_view need not end in NUL.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QtHost::QtHost(QWidget* parent) : m_parent(parent) {}

void QtHost::showError(std::string_view caption, std::string_view text)
{
    QMessageBox box(QMessageBox::NoIcon, fromUtf8(caption), fromUtf8(text), QMessageBox::Ok, m_parent);
    box.exec();
}

void QtHost::openWithAssociatedApp(const std::filesystem::path& file)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(toQString(file)));
}
