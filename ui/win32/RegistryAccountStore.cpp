/*
 * Keeps one text value in the registry, converting between UTF-8 outside and UTF-16 inside.
 * Loading and saving both go through openKey, and the key is closed on every return path. Loading
 * sizes the value, reads it, checks its type and only then treats the bytes as text.
 */
#include "RegistryAccountStore.h"

#include "AccountIdSetting.h"
#include "Win32Handles.h"
#include "platform/WideText.h"

#include <cwchar>
#include <vector>

namespace {

const std::wstring kValueName = WideFromUtf8(kAccountIdValueName);

UniqueRegistryKey openKey(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    // Full access is requested for loading too, so a key that grants only reading counts as one
    // that cannot be opened.
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    return UniqueRegistryKey(key);
}

} // namespace

RegistryAccountStore::RegistryAccountStore()
    : RegistryAccountStore(HKEY_CURRENT_USER, std::wstring(kAccountIdRegistryKey))
{
}

RegistryAccountStore::RegistryAccountStore(HKEY root, std::wstring keyPath)
    : m_root(root), m_keyPath(std::move(keyPath))
{
}

RegistryAccountStore::Loaded RegistryAccountStore::load() const
{
    const UniqueRegistryKey key = openKey(m_root, m_keyPath);
    if (!key)
        return {};
    // The value may change between asking for its size and reading it; read again until it fits.
    std::vector<BYTE> data;
    DWORD type = REG_NONE;
    LSTATUS status;
    do {
        DWORD size = 0;
        status = RegQueryValueExW(key.get(), kValueName.c_str(), nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS)
            return {};
        // The extra character keeps the pointer non-null for a zero-length value; with null the
        // call would only report the size. The resize below drops it again.
        data.assign(size + sizeof(wchar_t), 0);
        status = RegQueryValueExW(key.get(), kValueName.c_str(), nullptr, &type, data.data(), &size);
        data.resize(size);
    } while (status == ERROR_MORE_DATA);
    // Tested before the type, so an empty value of any type counts as nothing stored.
    if (status != ERROR_SUCCESS || data.empty())
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return {LoadStatus::WrongType, {}};
    // Stored strings may lack a terminator, but the wstring supplies one for wcslen. Eight bytes
    // holding "123" and a NUL give four characters, cut to three.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    text.resize(std::wcslen(text.c_str()));
    return {LoadStatus::Ok, Utf8FromWide(text)};
}

bool RegistryAccountStore::save(const std::string& accountId)
{
    const UniqueRegistryKey key = openKey(m_root, m_keyPath);
    if (!key)
        return false;
    const std::wstring text = WideFromUtf8(accountId);
    // The registry counts bytes including the terminator: "1234" takes (4 + 1) * 2 = 10.
    const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.get(), kValueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          size) == ERROR_SUCCESS;
}
