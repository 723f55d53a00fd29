#include "QtFilePicker.h"

#include "FilePath.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// How long a click waits for the remembered folders to answer before its dialog starts without
// them. A folder on this computer answers at once; a network share that stopped answering can take
// tens of seconds per lookup, and the window must not freeze for them.
constexpr std::chrono::milliseconds kPatience(200);

// The first of `folders` that is a folder, or -1, looked up on a thread of its own that nobody
// joins: a lookup that never returns ends with the program.
std::shared_future<int> lookUpFolders(std::vector<std::filesystem::path> folders)
{
    auto answer = std::make_shared<std::promise<int>>();
    std::shared_future<int> found = answer->get_future().share();
    std::thread([answer, folders = std::move(folders)] {
        for (std::size_t i = 0; i < folders.size(); ++i) {
            std::error_code error;
            if (std::filesystem::is_directory(folders[i], error)) {
                answer->set_value(static_cast<int>(i));
                return;
            }
        }
        answer->set_value(-1);
    }).detach();
    return found;
}

} // namespace

QString QtFilePicker::startFolder() const
{
    std::vector<std::filesystem::path> remembered;
    if (std::filesystem::path stored = m_settings.lastCsvFolder(); !stored.empty())
        remembered.push_back(std::move(stored));
    // The settings could not be written: this run still remembers.
    if (!m_lastFile.isEmpty())
        remembered.push_back(toFsPath(QFileInfo(m_lastFile).absolutePath()));
    if (!remembered.empty()) {
        // A click while an earlier lookup of the same folders still hangs waits on that one, rather
        // than leaving one more thread behind.
        if (!m_lookup.valid() || m_lookupOf != remembered ||
            m_lookup.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            m_lookupOf = remembered;
            m_lookup = lookUpFolders(remembered);
        }
        if (m_lookup.wait_for(kPatience) == std::future_status::ready) {
            // A name that is not text cannot be handed to the dialog.
            if (const int found = m_lookup.get(); found >= 0) {
                const QString folder = toQString(m_lookupOf[static_cast<std::size_t>(found)]);
                if (toFsPath(folder) == m_lookupOf[static_cast<std::size_t>(found)])
                    return folder;
            }
        }
    }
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
    // A dialog of the desktop hands over a URL, which keeps the bytes of a name that is not UTF-8;
    // Qt's own dialog knows the name only as text.
    const QList<QUrl> urls = dialog.selectedUrls();
    const std::filesystem::path chosen =
        !urls.isEmpty() && urls.constFirst().isLocalFile() ? localFileOf(urls.constFirst()) : toFsPath(m_lastFile);
    // Remembering the folder is a convenience: a failure to store it is not worth a message. Whether
    // the folder still exists is asked when a dialog starts there, never here, on the window's thread.
    m_settings.saveLastCsvFolder(chosen.parent_path());
    return chosen;
}
