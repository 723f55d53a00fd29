// Goes through the setup program's pages as a user would: accepts the licence, chooses whom to install
// for, keeps the folder, installs, and leaves the finish page with its box "run Zumbrel" as it comes
// (which must be checked). Then checks what the finish page started: Zumbrel's window, in a process
// that the setup program the user started started itself. An installation for all users is done by a
// second, elevated copy of the setup program, which must not be the one to start Zumbrel; one for the
// current user must start no such copy.
//
// Usage: setup_driver SETUP.exe AllUsers|CurrentUser
// Prints the path of the program that the finish page started; exit status 0 when all of the above
// held, otherwise 1 with the reason on standard error. scripts/test-windows-package.sh runs it.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kTimeLimitMs = 180000;

[[noreturn]] void fail(const std::wstring& reason)
{
    std::fwprintf(stderr, L"setup_driver: %ls\n", reason.c_str());
    std::exit(1);
}

// The process that started `process`, as the system recorded it; 0 when it is unknown.
DWORD parentOf(DWORD process)
{
    DWORD parent = 0;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == process)
            parent = entry.th32ParentProcessID;
    }
    CloseHandle(snapshot);
    return parent;
}

std::wstring fileName(const std::wstring& path)
{
    return path.substr(path.find_last_of(L"\\/") + 1);
}

// The processes that a process starts, and those that they start, however briefly they run: they join
// its job, whose completion port hears of each as it is made, and a thread of its own takes a handle
// to each at once, which keeps it to be asked about after it ended.
class ProcessFamily {
public:
    ProcessFamily()
    {
        m_job = CreateJobObjectW(nullptr, nullptr);
        m_port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{m_job, m_port};
        if (!m_job || !m_port ||
            !SetInformationJobObject(m_job, JobObjectAssociateCompletionPortInformation, &association,
                                     sizeof association))
            fail(L"cannot follow the processes that the setup program starts");
        m_listener = std::thread([this] { listen(); });
    }
    ~ProcessFamily()
    {
        PostQueuedCompletionStatus(m_port, 0, kStop, nullptr);
        m_listener.join();
        for (const auto& [process, handle] : m_members)
            CloseHandle(handle);
        CloseHandle(m_job);
        CloseHandle(m_port);
    }
    void adopt(HANDLE process)
    {
        if (!AssignProcessToJobObject(m_job, process))
            fail(L"cannot follow the processes that the setup program starts");
    }
    // Every process of the family so far, with its program's file name ("" where the process never
    // ran a program).
    std::map<DWORD, std::wstring> members()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::map<DWORD, std::wstring> named;
        for (const auto& [process, handle] : m_members) {
            wchar_t path[MAX_PATH] = {};
            DWORD length = MAX_PATH;
            named[process] = handle && QueryFullProcessImageNameW(handle, 0, path, &length) ? fileName(path) : L"";
        }
        return named;
    }

private:
    static constexpr ULONG_PTR kStop = 1;

    void listen()
    {
        DWORD event = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* detail = nullptr;
        while (GetQueuedCompletionStatus(m_port, &event, &key, &detail, INFINITE) && key != kStop) {
            if (event != JOB_OBJECT_MSG_NEW_PROCESS)
                continue;
            const DWORD process = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(detail));
            const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_members[process] = handle;
        }
    }

    HANDLE m_job = nullptr;
    HANDLE m_port = nullptr;
    std::mutex m_mutex;
    std::map<DWORD, HANDLE> m_members;
    std::thread m_listener;
};

std::wstring className(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring windowText(HWND window)
{
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

struct TopWindows {
    DWORD process;
    std::vector<HWND> dialogs;
};

BOOL CALLBACK collectDialog(HWND window, LPARAM data)
{
    auto& found = *reinterpret_cast<TopWindows*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == found.process && IsWindowVisible(window) && className(window) == L"#32770")
        found.dialogs.push_back(window);
    return TRUE;
}

BOOL CALLBACK collectChild(HWND window, LPARAM data)
{
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

std::vector<HWND> visibleChildren(HWND page)
{
    std::vector<HWND> children;
    EnumChildWindows(page, collectChild, reinterpret_cast<LPARAM>(&children));
    std::vector<HWND> visible;
    for (const HWND child : children) {
        if (IsWindowVisible(child))
            visible.push_back(child);
    }
    return visible;
}

bool isButtonOfType(HWND control, std::set<LONG> types)
{
    return _wcsicmp(className(control).c_str(), L"Button") == 0 &&
           types.count(GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) > 0;
}

// The pages in their order, each known by a control that only it has.
enum class Page { Licence, InstallMode, Folder, Progress, Finish, Done };

bool pageIs(Page page, const std::vector<HWND>& controls)
{
    auto has = [&](auto&& test) {
        for (const HWND control : controls) {
            if (test(control))
                return true;
        }
        return false;
    };
    switch (page) {
    case Page::Licence:
        return has([](HWND c) { return className(c).find(L"RichEdit") != std::wstring::npos; });
    case Page::InstallMode:
        return has([](HWND c) { return isButtonOfType(c, {BS_RADIOBUTTON, BS_AUTORADIOBUTTON}); });
    case Page::Folder:
        return has([](HWND c) { return _wcsicmp(className(c).c_str(), L"Edit") == 0; });
    case Page::Progress:
        return has([](HWND c) { return className(c) == L"msctls_progress32"; });
    case Page::Finish:
        return has([](HWND c) { return isButtonOfType(c, {BS_CHECKBOX, BS_AUTOCHECKBOX}); });
    case Page::Done:
        break;
    }
    return false;
}

const wchar_t* pageName(Page page)
{
    const wchar_t* names[] = {L"licence", L"install mode", L"folder", L"progress", L"finish", L"none"};
    return names[static_cast<int>(page)];
}

HWND findZumbrelWindow(DWORD deadline)
{
    while (GetTickCount() < deadline) {
        if (const HWND window = FindWindowW(L"TMForm", nullptr))
            return window;
        Sleep(100);
    }
    return nullptr;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 || (std::wstring(argv[2]) != L"AllUsers" && std::wstring(argv[2]) != L"CurrentUser"))
        fail(L"usage: setup_driver SETUP.exe AllUsers|CurrentUser");
    const bool forAllUsers = std::wstring(argv[2]) == L"AllUsers";
    const DWORD deadline = GetTickCount() + kTimeLimitMs;

    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION setup{};
    ProcessFamily family;
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &setup))
        fail(L"cannot start " + std::wstring(argv[1]));
    family.adopt(setup.hProcess);
    ResumeThread(setup.hThread);
    CloseHandle(setup.hThread);

    Page expected = Page::Licence;
    HWND lastPage = nullptr;
    while (WaitForSingleObject(setup.hProcess, 100) == WAIT_TIMEOUT) {
        if (GetTickCount() > deadline)
            fail(std::wstring(L"the setup program never showed its ") + pageName(expected) + L" page");
        TopWindows top{setup.dwProcessId, {}};
        EnumWindows(collectDialog, reinterpret_cast<LPARAM>(&top));
        for (const HWND dialog : top.dialogs) {
            // A message box (its text is the control 0xFFFF): the setup program reports a failure.
            if (GetDlgItem(dialog, 0xFFFF)) {
                wchar_t text[1024] = {};
                GetDlgItemTextW(dialog, 0xFFFF, text, 1024);
                fail(L"the setup program showed \"" + windowText(dialog) + L"\": " + text);
            }
        }
        if (top.dialogs.empty() || expected == Page::Done)
            continue;
        const HWND main = top.dialogs.front();
        const HWND page = FindWindowExW(main, nullptr, L"#32770", nullptr);
        const HWND next = GetDlgItem(main, IDOK);
        // A page is acted on once it is shown, with its controls, and only once.
        if (!page || page == lastPage || !IsWindowVisible(page))
            continue;
        const std::vector<HWND> controls = visibleChildren(page);
        // The progress page moves on to the finish page by itself, perhaps before it is seen.
        if (expected == Page::Progress && !pageIs(Page::Progress, controls) && pageIs(Page::Finish, controls))
            expected = Page::Finish;
        if (!pageIs(expected, controls))
            continue;
        if (expected == Page::Progress) {
            lastPage = page;
            expected = Page::Finish;
            continue;
        }
        if (!next || !IsWindowEnabled(next))
            continue;
        if (expected == Page::InstallMode) {
            // Whom to install for: all users first, then the current user alone.
            std::vector<HWND> radios;
            for (const HWND control : controls) {
                if (isButtonOfType(control, {BS_RADIOBUTTON, BS_AUTORADIOBUTTON}))
                    radios.push_back(control);
            }
            if (radios.size() != 2)
                fail(L"the install mode page offers " + std::to_wstring(radios.size()) + L" choices, not two");
            SendMessageW(radios[forAllUsers ? 0 : 1], BM_CLICK, 0, 0);
        }
        if (expected == Page::Finish) {
            for (const HWND control : controls) {
                if (isButtonOfType(control, {BS_CHECKBOX, BS_AUTOCHECKBOX}) &&
                    SendMessageW(control, BM_GETCHECK, 0, 0) != BST_CHECKED)
                    fail(L"the finish page's box to run Zumbrel is not checked");
            }
        }
        lastPage = page;
        expected = static_cast<Page>(static_cast<int>(expected) + 1);
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(next));
    }
    DWORD status = 1;
    GetExitCodeProcess(setup.hProcess, &status);
    CloseHandle(setup.hProcess);
    if (status != 0)
        fail(L"the setup program ended with status " + std::to_wstring(status));
    if (expected != Page::Done)
        fail(std::wstring(L"the setup program ended before its ") + pageName(expected) + L" page");

    const HWND zumbrel = findZumbrelWindow(deadline);
    if (!zumbrel)
        fail(L"the finish page started no Zumbrel");
    DWORD zumbrelProcess = 0;
    GetWindowThreadProcessId(zumbrel, &zumbrelProcess);
    const DWORD startedBy = parentOf(zumbrelProcess);
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, zumbrelProcess);
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (!process || !QueryFullProcessImageNameW(process, 0, path, &length))
        fail(L"cannot tell which program the finish page started");
    std::wprintf(L"%ls\n", path);
    PostMessageW(zumbrel, WM_CLOSE, 0, 0);
    WaitForSingleObject(process, 30000);
    CloseHandle(process);

    if (startedBy != setup.dwProcessId)
        fail(L"Zumbrel was started by process " + std::to_wstring(startedBy) + L", not by the setup program (" +
             std::to_wstring(setup.dwProcessId) + L") that the user started");
    // For all users, the elevated copy of itself that installs. (Wine starts helpers of its own too,
    // for the shortcut, say.)
    int copies = 0;
    for (const auto& [process, program] : family.members()) {
        if (process != setup.dwProcessId && _wcsicmp(program.c_str(), fileName(argv[1]).c_str()) == 0)
            ++copies;
    }
    if (forAllUsers && copies == 0)
        fail(L"for all users, the setup program installed without an elevated copy of itself");
    if (!forAllUsers && copies > 0)
        fail(L"for the current user alone, the setup program started a copy of itself");
    return 0;
}
