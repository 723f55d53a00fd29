#pragma once

#include "AccountStore.h"
#include "FilePicker.h"

#include <QString>

// The desktop's standard open dialog, offering "CSV Files (*.csv)" and then "All Files (*.*)".
// Each dialog starts in the folder of the CSV file chosen or dropped last, kept in the user's
// settings across runs (AccountStore::lastCsvFolder, which a drop on the window sets too), or, while
// no such folder exists, in the user's Downloads folder, where a browser puts the bank's file;
// failing both, where the dialog starts by itself. One picker also remembers, for as long as it
// lives, the file and the filter chosen last: the file is selected again when the dialog starts in
// its folder, and the filter is offered first (the CSV filter until then).
class QtFilePicker : public FilePicker {
public:
    std::filesystem::path chooseCsvFile(QWidget* parent) override;

    // The folder the first dialog of a run starts in; empty for the dialog's own choice.
    QString startFolder() const;

private:
    AccountStore m_settings;
    QString m_lastFile;
    QString m_lastFilter;
};
