#pragma once

#include <windows.h>

#include <string>

// The account number remembered per Windows user: the string value "AccountId" of the key
// HKEY_CURRENT_USER\Software\Orvandel\Zumbrel. Every call opens the key afresh, creating it when it
// is missing, so a value changed by another instance is seen and nothing is cached.
class RegistryAccountStore {
public:
    enum class LoadStatus {
        Ok,        // `accountId` holds the stored text; empty when nothing is stored
        WrongType, // a value of another type, with data in it, is stored; `accountId` is empty
    };

    struct Loaded {
        LoadStatus status = LoadStatus::Ok;
        std::string accountId; // UTF-8
    };

    // The store of the running program. Tests pass another root (a key opened with fewer rights, to
    // make a store fail) or another key path.
    RegistryAccountStore();
    RegistryAccountStore(HKEY root, std::wstring keyPath);

    // A string value, or an expandable one taken as stored, gives its text up to its first NUL. An
    // absent or empty value, or a key that cannot be opened, gives an empty text without an error.
    Loaded load() const;

    // Writes `accountId` (UTF-8) as a string value, whether or not it differs from what is stored.
    // Returns false when the key cannot be opened or written; the stored value is then unchanged.
    bool save(const std::string& accountId);

private:
    HKEY m_root;
    std::wstring m_keyPath;
};
