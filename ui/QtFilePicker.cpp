#include "QtFilePicker.h"

#include <QFileDialog>
#include <QFileInfo>

QString QtFilePicker::chooseCsvFile(QWidget* parent)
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
    return m_lastFile;
}
