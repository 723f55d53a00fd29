#pragma once

#include "AccountStore.h"
#include "FilePicker.h"

#include <QString>

#include <filesystem>
#include <future>
#include <vector>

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

    // The folder the next dialog starts in; empty for the dialog's own choice. The remembered
    // folders are looked up away from the window's thread, and one that does not answer at once (a
    // network share that stopped answering) is passed over.
    QString startFolder() const;

private:
    AccountStore m_settings;
    // The lookup of the remembered folders last started, and the folders it looks up.
    mutable std::shared_future<int> m_lookup;
    mutable std::vector<std::filesystem::path> m_lookupOf;
    QString m_lastFile;
    QString m_lastFilter;
};
