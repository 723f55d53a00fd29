#pragma once

#include <QString>

// The account number remembered for the user between runs: the value "AccountId" of the per-user
// settings of "Orvandel"/"Zumbrel" (HKEY_CURRENT_USER\Software\Orvandel\Zumbrel on Windows,
// ~/.config/Orvandel/Zumbrel.conf on Linux). Every call opens the settings afresh, so a value
// changed by another instance is seen and nothing is cached.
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

    // The name of the stored value, as the error texts quote it.
    static const QString kValueName;
};
