#pragma once

#include "FilePicker.h"

#include <QString>

// The desktop's standard open dialog, offering "CSV Files (*.csv)" and then "All Files (*.*)".
// One picker remembers, for as long as it lives, the file and the filter chosen last, and starts
// the next dialog from them; the first dialog starts in the current directory with the CSV filter.
class QtFilePicker : public FilePicker {
public:
    std::filesystem::path chooseCsvFile(QWidget* parent) override;

private:
    QString m_lastFile;
    QString m_lastFilter;
};
