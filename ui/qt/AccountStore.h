#pragma once

#include <QString>

#include <filesystem>

// What the window remembers for the user between runs, in the per-user settings of
// "Orvandel"/"Zumbrel" (HKEY_CURRENT_USER\Software\Orvandel\Zumbrel on Windows,
// ~/.config/Orvandel/Zumbrel.conf on Linux): the account number, value "AccountId", and the folder
// of the CSV file chosen or dropped last, value "LastCsvFolder", where the next open dialog starts.
// Every call opens the settings afresh, so a value changed by another instance is seen and nothing
// is cached.
class AccountStore {
public:
    enum class LoadStatus {
        Ok,        // `accountId` holds the stored text; empty when nothing is stored
        WrongType, // a value of another kind than text is stored; `accountId` is empty
    };

    struct Loaded {
        LoadStatus status = LoadStatus::Ok;
        QString accountId;
    };

    Loaded load() const;

    // Writes `accountId` as text, whether or not it differs from what is stored. Returns false
    // when the settings could not be written; the stored value is then unchanged.
    bool save(const QString& accountId);

    // The folder stored by saveLastCsvFolder(), byte for byte; empty when none is stored or the
    // value is of another kind. The folder need not exist any more.
    std::filesystem::path lastCsvFolder() const;

    // Stores `folder` as the folder of the CSV file used last: as text where text holds its name
    // exactly, else as its bytes. Returns false when the settings could not be written.
    bool saveLastCsvFolder(const std::filesystem::path& folder);

    // The name of the stored account number, as the error texts quote it.
    static const QString kValueName;

    // The name of the stored folder.
    static const QString kLastCsvFolderName;
};
