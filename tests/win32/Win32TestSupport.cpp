#include "Win32TestSupport.h"

#include "AccountIdSetting.h"
#include "Utf8Path.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace win32test {

namespace {

constexpr DWORD kPumpLimitMs = 20000;

void handle(MSG& message, HWND dialogWindow)
{
    if (dialogWindow && IsWindow(dialogWindow) && IsDialogMessageW(dialogWindow, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

SeenBox* g_seen = nullptr;

BOOL CALLBACK findBox(HWND hwnd, LPARAM result)
{
    wchar_t className[16] = {};
    GetClassNameW(hwnd, className, 16);
    if (std::wstring(className) != L"#32770" || !IsWindowVisible(hwnd))
        return TRUE;
    *reinterpret_cast<HWND*>(result) = hwnd;
    return FALSE;
}

struct ChildCount {
    int buttons = 0;
    int icons = 0;
};

BOOL CALLBACK countChildren(HWND child, LPARAM result)
{
    auto& count = *reinterpret_cast<ChildCount*>(result);
    if (!IsWindowVisible(child))
        return TRUE;
    wchar_t className[16] = {};
    GetClassNameW(child, className, 16);
    const std::wstring name = className;
    if (name == L"Button")
        ++count.buttons;
    else if (name == L"Static" && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
             SendMessageW(child, STM_GETICON, 0, 0))
        ++count.icons;
    return TRUE;
}

void CALLBACK closeBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findBox, reinterpret_cast<LPARAM>(&box));
    if (!box || !g_seen)
        return; // not open yet: the timer fires again
    KillTimer(nullptr, timer);
    SeenBox& seen = *g_seen;
    g_seen = nullptr;
    wchar_t text[1024] = {};
    GetWindowTextW(box, text, 1024);
    seen.caption = text;
    // The message box's text is the static control 0xFFFF.
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    seen.text = text;
    ChildCount counts;
    EnumChildWindows(box, countChildren, reinterpret_cast<LPARAM>(&counts));
    seen.buttons = counts.buttons;
    seen.hasIcon = counts.icons > 0;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

const std::wstring& keyPath()
{
    static const std::wstring path(kAccountIdRegistryKey);
    return path;
}

} // namespace

void PumpPending(HWND dialogWindow)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        handle(message, dialogWindow);
}

bool PumpUntil(const std::function<bool()>& done, HWND dialogWindow)
{
    const ULONGLONG deadline = GetTickCount64() + kPumpLimitMs;
    for (;;) {
        PumpPending(dialogWindow);
        if (done())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void CloseNextMessageBox(SeenBox& seen)
{
    g_seen = &seen;
    SetTimer(nullptr, 0, 10, closeBox);
}

void RecordingHost::showError(std::string_view caption, std::string_view text)
{
    errors.push_back({std::string(caption), std::string(text)});
    if (onError)
        onError();
}

void RecordingHost::openWithAssociatedApp(const std::filesystem::path& file)
{
    opened.push_back(file);
}

void RecordingHost::showApplicationError(std::string_view text)
{
    applicationErrors.emplace_back(text);
    if (onError)
        onError();
}

std::string RecordingPicker::chooseCsvFile(HWND owner)
{
    ++calls;
    lastOwner = owner;
    if (onChoose)
        onChoose();
    if (answers.empty())
        return {};
    std::string answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

StoredValue ReadStoredAccountId()
{
    StoredValue value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    wchar_t data[1024] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegQueryValueExW(key, L"AccountId", nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
        value.present = true;
        if (value.type == REG_SZ || value.type == REG_EXPAND_SZ)
            value.text = data;
    }
    RegCloseKey(key);
    return value;
}

void DeleteStoredSettings()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath().c_str());
}

void StoreRaw(DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, keyPath().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, L"AccountId", 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

TempDir::TempDir()
{
    std::random_device random;
    m_path = std::filesystem::temp_directory_path() / ("zumbrel-win32-" + std::to_string(random()));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void CopyFixture(const std::string& name, const std::filesystem::path& to)
{
    std::filesystem::copy_file(PathFromUtf8(std::string(ZUMBREL_WIN32_TEST_DATA) + "/" + name), to,
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace win32test
