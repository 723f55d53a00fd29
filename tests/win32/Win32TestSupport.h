#pragma once

#include "CsvFilePicker.h"
#include "WindowHost.h"

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace win32test {

// Handles every message that is waiting, giving `dialogWindow` its keyboard handling first as the
// program's message loop does.
void PumpPending(HWND dialogWindow = nullptr);

// Handles messages until `done` holds. Waits for messages rather than sleeping; gives up after a
// generous limit (a fault, not a timing) and returns false then.
bool PumpUntil(const std::function<bool()>& done, HWND dialogWindow = nullptr);

// A message box that the code under test opens, as a closer found it.
struct SeenBox {
    std::wstring caption;
    std::wstring text;
    bool hasIcon = false;
    int buttons = 0; // buttons the box shows
    int defaultButton = 0; // the button Enter presses (IDYES...), 0 for none
};

// Arms a closer that, once the thread's message loop runs (for example inside MessageBoxW), finds the
// thread's message box, records it in `seen` and presses its button `answer` (IDOK, IDYES, IDNO...).
void CloseNextMessageBox(SeenBox& seen, int answer = IDOK);

// Records what the window shows and opens instead of showing and opening it.
class RecordingHost : public WindowHost {
public:
    struct Error {
        std::string caption;
        std::string text;
    };
    void showError(std::string_view caption, std::string_view text) override;
    // Records the box and what had been handed over by then (nothing, unless the order is wrong).
    void showWarnings(std::string_view caption, std::string_view text) override;
    void handOverStatement(const std::filesystem::path& statement) override;
    void openWithAssociatedApp(const std::filesystem::path& file) override;
    void showApplicationError(std::string_view text) override;

    std::vector<Error> errors;
    std::vector<Error> warnings;
    std::size_t openedBeforeWarnings = 0;
    std::vector<std::string> applicationErrors;
    std::vector<std::filesystem::path> opened; // statements and help files alike
    std::function<void()> onError;             // runs inside showError/showApplicationError, as a modal box would
};

// Answers the open dialog with the next queued answer ("" for Cancel), and records what the registry
// held at that moment, which shows whether the typed number was stored before the dialog opened.
class RecordingPicker : public CsvFilePicker {
public:
    std::string chooseCsvFile(HWND owner) override;

    std::vector<std::string> answers;
    int calls = 0;
    HWND lastOwner = nullptr;
    std::function<void()> onChoose;
};

// The stored "AccountId" of HKEY_CURRENT_USER\Software\Orvandel\Zumbrel, read directly.
struct StoredValue {
    bool present = false;
    DWORD type = REG_NONE;
    std::wstring text; // for string types
};
StoredValue ReadStoredAccountId();
void DeleteStoredSettings();
void StoreRaw(DWORD type, const void* data, DWORD size);

// A fresh temporary directory, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Whether this program runs under Wine rather than Windows.
bool RunsUnderWine();

// Sets (or, with `remove`, deletes) a value below HKEY_CURRENT_USER for as long as it lives, then
// puts back what was there.
class ScopedRegistryValue {
public:
    ScopedRegistryValue(const std::wstring& key, const std::wstring& name, DWORD number);
    ScopedRegistryValue(const std::wstring& key, const std::wstring& name, std::nullptr_t remove);
    ~ScopedRegistryValue();
    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

private:
    void remember();
    std::wstring m_key;
    std::wstring m_name;
    bool m_existed = false;
    DWORD m_type = REG_NONE;
    std::vector<BYTE> m_data;
};

// Runs this test program again, as a new process, with only the tests that `filter` names and the
// environment variables `environment` set, its output going where this program's goes. Returns its
// exit status (0 when its tests passed), or -1 when it could not be started or did not end in time.
int RunThisProgram(const std::wstring& filter, const std::vector<std::pair<std::wstring, std::wstring>>& environment,
                   HANDLE token = nullptr);

// The token of this process's user without an administrator's rights, for a child process (the one
// that an administrator's elevated token is linked to); null when this process is not elevated or the
// system keeps no such token.
HANDLE LimitedTokenOrNull();

// Puts `replacement` in the place of this program's import of `function` from `dll` for as long as it
// lives, so that calls the code under test makes to it arrive at the replacement; `original` is the
// function itself.
class ImportReplacement {
public:
    ImportReplacement(const char* dll, const char* function, void* replacement);
    ~ImportReplacement();
    ImportReplacement(const ImportReplacement&) = delete;
    ImportReplacement& operator=(const ImportReplacement&) = delete;
    void* original() const { return m_original; }

private:
    void** m_slot = nullptr;
    void* m_original = nullptr;
};

std::string ReadBytes(const std::filesystem::path& path);
void CopyFixture(const std::string& name, const std::filesystem::path& to);

} // namespace win32test
