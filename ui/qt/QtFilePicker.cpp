#include "QtFilePicker.h"

#include "FilePath.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

std::filesystem::path QtFilePicker::chooseCsvFile(QWidget* parent)
{
    QFileDialog dialog(parent);
    // A typed name of a missing file is handed on, so that the conversion can say it cannot open it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*.*)")});
    if (!m_lastFilter.isEmpty())
        dialog.selectNameFilter(m_lastFilter);
    if (!m_lastFile.isEmpty()) {
        const QFileInfo last(m_lastFile);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    m_lastFile = dialog.selectedFiles().constFirst();
    m_lastFilter = dialog.selectedNameFilter();
    // A dialog of the desktop hands over a URL, which keeps the bytes of a name that is not UTF-8;
    // Qt's own dialog knows the name only as text.
    const QList<QUrl> urls = dialog.selectedUrls();
    if (!urls.isEmpty() && urls.constFirst().isLocalFile())
        return localFileOf(urls.constFirst());
    return toFsPath(m_lastFile);
}
