/*
 * Drives a real window from test code and controls what surrounds it: messages, message boxes, the
 * registry, child processes and the program's own imports. PumpUntil alternates between emptying
 * the thread's queue and testing a condition. CloseNextMessageBox is called before the code that
 * opens the box, because its timer callback runs from that box's own message loop and shares two
 * globals with the call that armed it. The recording classes store what they are given and then
 * run a test's hook. The scoped classes save the previous state in their constructor and put it
 * back in their destructor.
 */
#include "Win32TestSupport.h"

#include "AccountIdSetting.h"
#include "Utf8Path.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>

namespace win32test {

namespace {

// The limit covers one PumpUntil call as a whole, however many messages arrive during it.
constexpr DWORD kPumpLimitMs = 20000;

// A message that IsDialogMessageW has handled must not be dispatched again, hence the early
// return. IsWindow is asked for each message because an earlier one may have destroyed the dialog.
void handle(MSG& message, HWND dialogWindow)
{
    if (dialogWindow && IsWindow(dialogWindow) && IsDialogMessageW(dialogWindow, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// Doubles as the armed flag: non-null from CloseNextMessageBox until closeBox has found a box.
// Globals are used because a timer without a window passes its callback no pointer of the
// caller's, so one closer can be armed at a time.
SeenBox* g_seen = nullptr;
int g_answer = IDOK;

// Returning FALSE ends the enumeration at the first match, so `result` keeps the first visible
// window of the dialog class.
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
    int defaultButton = 0;
};

// Hidden children are skipped, so the counts are of what a user would see. A static control counts
// as an icon only if it has the icon style and actually holds an icon.
BOOL CALLBACK countChildren(HWND child, LPARAM result)
{
    auto& count = *reinterpret_cast<ChildCount*>(result);
    if (!IsWindowVisible(child))
        return TRUE;
    wchar_t className[16] = {};
    GetClassNameW(child, className, 16);
    const std::wstring name = className;
    if (name == L"Button") {
        ++count.buttons;
        // The button Enter presses is drawn as the default push button.
        if ((GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            count.defaultButton = GetDlgCtrlID(child);
    }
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
    // The timer is stopped and g_seen cleared before the box is read, so a tick that is already
    // queued returns early and cannot record or answer the box twice.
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
    seen.defaultButton = counts.defaultButton;
    // Posted, not sent: the box acts on it in its own loop after this callback has returned. With
    // IDYES (6) the box sees a click on button 6, and MessageBoxW returns 6.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(g_answer, BN_CLICKED), 0);
}

const std::wstring& keyPath()
{
    static const std::wstring path(kAccountIdRegistryKey);
    return path;
}

} // namespace

// The null window filter takes messages for every window of this thread, timer ticks included. A
// WM_QUIT is removed like the others and does not end the loop.
void PumpPending(HWND dialogWindow)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        handle(message, dialogWindow);
}

// `done` is tested after pumping and before the deadline, so it runs at least once and a condition
// met at the last moment still counts.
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
        // `now` is below `deadline` here, so the unsigned subtraction cannot wrap: begun at 5000,
        // the deadline is 25000, and at 7000 the wait is at most 18000 ms. MWMO_INPUTAVAILABLE
        // also wakes it for input that was already seen but is still queued.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// Returns at once. `seen` must outlive the box, since the callback writes to it later, and the box
// must open on the calling thread, whose windows the callback searches.
void CloseNextMessageBox(SeenBox& seen, int answer)
{
    g_seen = &seen;
    g_answer = answer;
    SetTimer(nullptr, 0, 10, closeBox);
}

void RecordingHost::showError(std::string_view caption, std::string_view text)
{
    errors.push_back({std::string(caption), std::string(text)});
    if (onError)
        onError();
}

// The count is overwritten by each call: after one statement was handed over, the next warning
// sets it to 1.
void RecordingHost::showWarnings(std::string_view caption, std::string_view text)
{
    warnings.push_back({std::string(caption), std::string(text)});
    openedBeforeWarnings = opened.size();
}

void RecordingHost::handOverStatement(const std::filesystem::path& statement)
{
    opened.push_back(statement);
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

// The hook runs before the queue is read, so it may still add the answer for this very call. An
// empty queue acts as Cancel.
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
    // Registry strings need not end in a null. Offering 2046 of the 2048 zeroed bytes keeps the
    // last character zero, so `data` can be read as a string.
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

// `size` is in bytes, and the data is written as given, so a test can store any type or an
// unterminated string. L"12" with its terminator is 6 bytes.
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
    // The overload with an error code does not throw when a file is still in use; an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

bool RunsUnderWine()
{
    // Wine's ntdll exports this function and Windows' does not.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

ScopedRegistryValue::ScopedRegistryValue(const std::wstring& key, const std::wstring& name, DWORD number)
    : m_key(key), m_name(name)
{
    // Must come before the write, or the new value would be remembered as the old one.
    remember();
    RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), REG_DWORD, &number, sizeof number);
}

ScopedRegistryValue::ScopedRegistryValue(const std::wstring& key, const std::wstring& name, std::nullptr_t)
    : m_key(key), m_name(name)
{
    remember();
    RegDeleteKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str());
}

// Asks for the size first, then for the data. RRF_NOEXPAND keeps a REG_EXPAND_SZ value's variables
// unexpanded, so the destructor writes back the same text and type.
void ScopedRegistryValue::remember()
{
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &m_type, nullptr,
                     &size) != ERROR_SUCCESS)
        return;
    m_data.resize(size);
    m_existed = RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &m_type,
                             m_data.data(), &size) == ERROR_SUCCESS;
    // The first call may report more room than the data takes; this trims the buffer to what was
    // really read.
    m_data.resize(size);
}

ScopedRegistryValue::~ScopedRegistryValue()
{
    if (m_existed)
        RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), m_type, m_data.data(),
                        static_cast<DWORD>(m_data.size()));
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str());
}

// The environment is changed for the whole process while the child is being created, so no other
// thread should depend on it then. Names in `environment` must be distinct, because the old values
// go back in the same order. `filter` is not quoted and must contain no spaces. `token` stays the
// caller's to close.
int RunThisProgram(const std::wstring& filter, const std::vector<std::pair<std::wstring, std::wstring>>& environment,
                   HANDLE token)
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=" + filter;

    // The child inherits this process's environment, changed for the moment it is started.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> previous;
    for (const auto& [name, value] : environment) {
        wchar_t old[1024];
        const DWORD length = GetEnvironmentVariableW(name.c_str(), old, 1024);
        previous.emplace_back(name, length > 0 && length < 1024 ? std::optional<std::wstring>(old) : std::nullopt);
        SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The child can write to these handles only if they are inheritable and the process is created
    // with handle inheritance on, as both calls below do.
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const bool started =
        token ? CreateProcessAsUserW(token, program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                     &startup, &process)
              : CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                               &process);
    // The child has its own copy by now, so restoring does not affect it. A null value removes a
    // variable that had not been set.
    for (const auto& [name, value] : previous)
        SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    if (!started)
        return -1;
    CloseHandle(process.hThread);
    // Stays -1 when the two-minute wait runs out: the child is then ended, but the 1 given to
    // TerminateProcess is not read back.
    DWORD status = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &status))
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

// The caller owns the returned handle. Check for null before passing it on: RunThisProgram takes a
// null token to mean this process's own rights.
HANDLE LimitedTokenOrNull()
{
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own))
        return nullptr;
    TOKEN_ELEVATION elevation{};
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    const bool elevated = GetTokenInformation(own, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated;
    const bool hasLinked = elevated && GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size);
    CloseHandle(own);
    if (!hasLinked)
        return nullptr;
    // CreateProcessAsUserW needs a primary token, so the linked one is duplicated as such. If that
    // fails, `primary` stays null and is returned as null.
    HANDLE primary = nullptr;
    DuplicateTokenEx(linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &primary);
    CloseHandle(linked.LinkedToken);
    return primary;
}

// Patches the import table of the executable itself, so calls made from other modules or through
// GetProcAddress are unaffected. `replacement` must have the function's exact signature and
// calling convention.
ImportReplacement::ImportReplacement(const char* dll, const char* function, void* replacement)
{
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name != 0 && !m_slot; ++module) {
        if (_stricmp(reinterpret_cast<const char*>(base + module->Name), dll) != 0)
            continue;
        // Two parallel arrays: entry i of `names` says which function is imported, and entry i of
        // `addresses` holds the pointer that calls go through. Both are found by offsets from the
        // module's base.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            // An import by ordinal carries a number instead of an offset to a name, so following
            // it as an offset would read a wrong address.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                m_slot = reinterpret_cast<void**>(&addresses->u1.Function);
                break;
            }
        }
    }
    // Without a match nothing is patched, original() returns null and the destructor does nothing.
    if (!m_slot)
        return;
    m_original = *m_slot;
    DWORD protection = 0;
    // The table may be in read-only memory, so the page is made writable for the one store and
    // then given its former protection back.
    VirtualProtect(m_slot, sizeof *m_slot, PAGE_READWRITE, &protection);
    *m_slot = replacement;
    VirtualProtect(m_slot, sizeof *m_slot, protection, &protection);
}

// Two replacements of the same import must end in reverse order of creation, since each restores
// the pointer it found.
ImportReplacement::~ImportReplacement()
{
    if (!m_slot)
        return;
    DWORD protection = 0;
    VirtualProtect(m_slot, sizeof *m_slot, PAGE_READWRITE, &protection);
    *m_slot = m_original;
    VirtualProtect(m_slot, sizeof *m_slot, protection, &protection);
}

// Binary mode keeps line endings as they are in the file. A file that cannot be opened gives an
// empty string.
std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `name` is UTF-8. An existing target is overwritten, and a failed copy throws.
void CopyFixture(const std::string& name, const std::filesystem::path& to)
{
    std::filesystem::copy_file(PathFromUtf8(std::string(ZUMBREL_WIN32_TEST_DATA) + "/" + name), to,
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace win32test
