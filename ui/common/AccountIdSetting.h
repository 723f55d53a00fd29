#pragma once

#include <string>
#include <string_view>

// The remembered account number: where it is kept, when it is stored, and what the user is told when
// that fails. Both windows decide alike through this; each keeps the value in its platform's
// per-user settings (the registry on Windows, a settings file elsewhere).

// The per-user key below HKEY_CURRENT_USER, and the organisation and application that name the
// settings file elsewhere.
inline constexpr std::string_view kSettingsOrganization = "Orvandel";
inline constexpr std::string_view kSettingsApplication = "Zumbrel";
inline constexpr std::wstring_view kAccountIdRegistryKey = L"Software\\Orvandel\\Zumbrel";

// The name of the stored value.
inline constexpr std::string_view kAccountIdValueName = "AccountId";

// Where the keyboard focus went when the account number box lost it.
enum class FocusTarget {
    AnotherControl, // another control of the same window: Tab, or a click on one of the buttons
    Elsewhere,      // nowhere in this window: it was deactivated or closed, or a message box, menu or
                    // other window took the focus
};

// Whether losing the focus stores the box's text. Only a move to another control of the window does,
// so a click on Convert has stored the number before the conversion starts, while closing or leaving
// the window, or an error box of the window's own, stores nothing.
bool StoresAccountIdOnFocusLoss(FocusTarget target);

// The errors of the stored value, shown as the application's own errors (captioned with its title,
// error icon), UTF-8.
std::string AccountIdWrongTypeText();   // the stored value is not text; the box stays empty
std::string AccountIdStoreFailedText(); // the value could not be written; the box keeps its text
