#include "QtFilePicker.h"

#include "FilePath.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

QString QtFilePicker::startFolder() const
{
    const QString stored = m_settings.lastCsvFolder();
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    // The settings could not be written: this run still remembers.
    if (const QFileInfo last(m_lastFile); !m_lastFile.isEmpty() && last.absoluteDir().exists())
        return last.absolutePath();
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return {};
}

std::filesystem::path QtFilePicker::chooseCsvFile(QWidget* parent)
{
    QFileDialog dialog(parent);
    // A typed name of a missing file is handed on, so that the conversion can say it cannot open it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*.*)")});
    if (!m_lastFilter.isEmpty())
        dialog.selectNameFilter(m_lastFilter);
    if (const QString folder = startFolder(); !folder.isEmpty()) {
        dialog.setDirectory(folder);
        if (const QFileInfo last(m_lastFile); !m_lastFile.isEmpty() && last.absolutePath() == folder)
            dialog.selectFile(last.fileName());
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    m_lastFile = dialog.selectedFiles().constFirst();
    m_lastFilter = dialog.selectedNameFilter();
    // Remembering the folder is a convenience: a failure to store it is not worth a message.
    if (const QFileInfo chosen(m_lastFile); chosen.absoluteDir().exists())
        m_settings.saveLastCsvFolder(chosen.absolutePath());
    // A dialog of the desktop hands over a URL, which keeps the bytes of a name that is not UTF-8;
    // Qt's own dialog knows the name only as text.
    const QList<QUrl> urls = dialog.selectedUrls();
    if (!urls.isEmpty() && urls.constFirst().isLocalFile())
        return localFileOf(urls.constFirst());
    return toFsPath(m_lastFile);
}
