// Goes through the setup program's pages as a user would: accepts the licence, chooses whom to install
// for, keeps the folder (or types the one given), installs, and leaves the finish page with its box "run Zumbrel" as it
// comes (which must be checked). Then checks what the finish page started. For the current user, the setup program runs
// with the user's own rights (where this process is elevated, as every process under Wine is, it gets the user's token
// without them): Zumbrel's window must then run in a process that the setup program started itself, and no copy of the
// setup program may be started. For all users it runs as this process does, which under Wine is elevated as "Run as
// administrator" would start it: a second, elevated copy of the setup program installs, and Zumbrel must not be started
// by the setup program or a copy of it, nor run elevated where the setup program ran without an administrator's rights;
// an elevated setup program has it started by the desktop's shell, or starts nothing.
//
// Usage: setup_driver SETUP.exe AllUsers|CurrentUser [FOLDER]
// Prints the path of the program that the finish page started, or nothing when it started none, and
// on standard error the folder that the folder page offered before FOLDER was typed in; exit status
// 0 when all of the above held, otherwise 1 with the reason on standard error.
//
// Usage: setup_driver --limited PROGRAM [ARGUMENT...]
// Runs PROGRAM with the user's rights without an administrator's, as the setup program or the
// uninstaller is started from a standard account, and waits, up to a minute, for it and every process
// that it starts to end. Prints "status=N copies=M": PROGRAM's exit status and how many of those
// processes ran PROGRAM or a copy of it (the uninstaller runs from a copy named Un.exe); then, for each
// of those, in the order they started, "PATH started by PARENT_PATH" (the programs' full paths). Ends
// them all when the minute is up.
//
// Usage: setup_driver --as-is PROGRAM [ARGUMENT...]
// The same with this process's own rights (under Wine an administrator's, elevated).
//
// Usage: setup_driver --limited --swap OTHER PROGRAM [ARGUMENT...]
// As --limited, but once PROGRAM's process is made, and before it runs, its file is moved aside and a
// copy of the program OTHER takes its place: what a user can do to a program in a folder of theirs
// while it runs.
//
// Usage: setup_driver --rights FOLDER SDDL
// Gives the existing FOLDER the owner and the permissions (protected from its parent's) that SDDL
// writes out, as an administrator or a careless program would set them, and prints them as Windows
// then reports them, in SDDL.
//
// scripts/test-windows-package.sh runs it.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kTimeLimitMs = 180000;
// What an elevated setup program says when the desktop's shell could not start Zumbrel for it.
const wchar_t kNotStarted[] = L"スタート メニューから起動してください";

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

std::wstring lowered(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towlower(c));
    return text;
}

// The file name of the program that `process` runs, "" when that cannot be told.
std::wstring programOf(DWORD process)
{
    const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    const bool known = handle && QueryFullProcessImageNameW(handle, 0, path, &length);
    if (handle)
        CloseHandle(handle);
    return known ? fileName(path) : L"";
}

bool isElevated(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        fail(L"cannot tell whether a process is elevated");
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    if (!known)
        fail(L"cannot tell whether a process is elevated");
    return elevation.TokenIsElevated != 0;
}

// This user's token without an administrator's rights: the one that this process's elevated token is
// linked to; null when this process is not elevated.
HANDLE limitedToken()
{
    if (!isElevated(GetCurrentProcess()))
        return nullptr;
    HANDLE own = nullptr;
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own) ||
        !GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size))
        fail(L"this process is elevated but has no token without an administrator's rights");
    CloseHandle(own);
    HANDLE primary = nullptr;
    if (!DuplicateTokenEx(linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &primary))
        fail(L"cannot use the token without an administrator's rights");
    CloseHandle(linked.LinkedToken);
    return primary;
}

// Starts `commandLine` suspended, with `token` where given, and returns its process.
PROCESS_INFORMATION startSuspended(const std::wstring& program, std::wstring commandLine, HANDLE token)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const BOOL ok = token ? CreateProcessAsUserW(token, program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                                 CREATE_SUSPENDED, nullptr, nullptr, &startup, &started)
                          : CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                           CREATE_SUSPENDED, nullptr, nullptr, &startup, &started);
    if (!ok)
        fail(L"cannot start " + program);
    return started;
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
    // Waits up to `milliseconds` until no process of the family that runs a program named in `programs`
    // runs any more (Wine's own helpers, such as the desktop's explorer.exe, may stay); ends them all
    // and returns false when one still runs then.
    bool waitForAllToEnd(const std::set<std::wstring>& programs, DWORD milliseconds)
    {
        const DWORD until = GetTickCount() + milliseconds;
        for (;;) {
            // Done when no copy runs and every process still in the job is one heard of, not a copy.
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
            if (!QueryInformationJobObject(m_job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                           nullptr))
                fail(L"cannot follow the processes that the setup program starts");
            bool running = false;
            DWORD othersRunning = 0;
            for (const auto& [process, name] : members()) {
                HANDLE handle = nullptr;
                {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    handle = m_members[process];
                }
                const bool alive = !handle || WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
                if (programs.count(lowered(name)) > 0)
                    running = running || alive;
                else if (alive)
                    ++othersRunning;
            }
            running = running || accounting.ActiveProcesses > othersRunning;
            if (!running)
                return true;
            if (GetTickCount() > until) {
                TerminateJobObject(m_job, 1);
                return false;
            }
            Sleep(100);
        }
    }
    // Every process of the family so far, with its program's file name ("" where the process never
    // ran a program).
    std::map<DWORD, std::wstring> members()
    {
        std::map<DWORD, std::wstring> named;
        for (const auto& [process, path] : memberPaths())
            named[process] = fileName(path);
        return named;
    }
    // The same with the programs' full paths.
    std::map<DWORD, std::wstring> memberPaths()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::map<DWORD, std::wstring> paths;
        for (const auto& [process, handle] : m_members) {
            wchar_t path[MAX_PATH] = {};
            DWORD length = MAX_PATH;
            paths[process] = handle && QueryFullProcessImageNameW(handle, 0, path, &length) ? path : L"";
        }
        return paths;
    }
    // The processes of the family in the order they started, each with the process that started it.
    std::vector<std::pair<DWORD, DWORD>> startOrder()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_started;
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
            const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, process);
            const DWORD parent = parentOf(process);
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_members[process] = handle;
            m_started.emplace_back(process, parent);
        }
    }

    HANDLE m_job = nullptr;
    HANDLE m_port = nullptr;
    std::mutex m_mutex;
    std::map<DWORD, HANDLE> m_members;
    std::vector<std::pair<DWORD, DWORD>> m_started;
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

// Runs argv[2] and its arguments, with the user's rights without an administrator's where `limited`,
// as described above.
int runFamily(int argc, wchar_t** argv, bool limited)
{
    std::wstring swapIn;
    if (limited && argc >= 5 && std::wstring(argv[2]) == L"--swap") {
        swapIn = argv[3];
        argc -= 2;
        argv += 2;
    }
    std::wstring commandLine;
    for (int i = 2; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (!commandLine.empty())
            commandLine += L' ';
        // Quoted where it has a space, except the uninstaller's "_?=FOLDER" and the setup program's
        // "/D=FOLDER", which must stay bare.
        commandLine += argument.find(L' ') != std::wstring::npos && argument.rfind(L"_?=", 0) != 0 &&
                               argument.rfind(L"/D=", 0) != 0
                           ? L"\"" + argument + L"\""
                           : argument;
    }
    const HANDLE token = limited ? limitedToken() : nullptr;
    ProcessFamily family;
    const PROCESS_INFORMATION started = startSuspended(argv[2], commandLine, token);
    family.adopt(started.hProcess);
    if (token && isElevated(started.hProcess))
        fail(L"the program was started elevated");
    if (!swapIn.empty() && (!MoveFileExW(argv[2], (std::wstring(argv[2]) + L".started").c_str(), 0) ||
                            !CopyFileW(swapIn.c_str(), argv[2], TRUE)))
        fail(std::wstring(L"cannot put ") + swapIn + L" in the place of " + argv[2]);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    const std::wstring program = fileName(argv[2]);
    const bool ended = family.waitForAllToEnd({lowered(program), L"un.exe"}, 60000);
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    std::map<DWORD, std::wstring> paths = family.memberPaths();
    paths[started.dwProcessId] = argv[2];
    std::wstring copies;
    int count = 0;
    for (const auto& [process, parent] : family.startOrder()) {
        const std::wstring name = lowered(fileName(paths[process]));
        if (process != started.dwProcessId && (name == lowered(program) || name == L"un.exe")) {
            ++count;
            copies += paths[process] + L" started by " + (paths.count(parent) ? paths[parent] : L"?") + L"\n";
        }
    }
    std::wprintf(L"status=%lu copies=%d\n%ls", status, count, copies.c_str());
    if (!ended) {
        std::wstring names;
        for (const auto& [process, name] : family.members())
            names += L" " + (name.empty() ? L"?" : name);
        fail(L"the program and the processes it started were still running after a minute; they were:" + names);
    }
    return 0;
}

int setRights(const wchar_t* folder, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR wanted = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &wanted, nullptr))
        fail(L"not a security descriptor: " + std::wstring(sddl));
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    GetSecurityDescriptorOwner(wanted, &owner, &defaulted);
    GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted);
    const DWORD status = SetNamedSecurityInfoW(const_cast<wchar_t*>(folder), SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                   PROTECTED_DACL_SECURITY_INFORMATION,
                                               owner, nullptr, dacl, nullptr);
    LocalFree(wanted);
    if (status != ERROR_SUCCESS)
        fail(L"cannot set the rights of " + std::wstring(folder) + L": error " + std::to_wstring(status));
    PSECURITY_DESCRIPTOR now = nullptr;
    wchar_t* text = nullptr;
    if (GetNamedSecurityInfoW(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &now) != ERROR_SUCCESS ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(
            now, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
        fail(L"cannot read the rights of " + std::wstring(folder) + L" back");
    std::wprintf(L"%ls\n", text);
    LocalFree(text);
    LocalFree(now);
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && std::wstring(argv[1]) == L"--rights")
        return setRights(argv[2], argv[3]);
    if (argc >= 3 && (std::wstring(argv[1]) == L"--limited" || std::wstring(argv[1]) == L"--as-is"))
        return runFamily(argc, argv, std::wstring(argv[1]) == L"--limited");
    if ((argc != 3 && argc != 4) || (std::wstring(argv[2]) != L"AllUsers" && std::wstring(argv[2]) != L"CurrentUser"))
        fail(L"usage: setup_driver SETUP.exe AllUsers|CurrentUser [FOLDER]");
    const bool forAllUsers = std::wstring(argv[2]) == L"AllUsers";
    const DWORD deadline = GetTickCount() + kTimeLimitMs;

    ProcessFamily family;
    const HANDLE token = forAllUsers ? nullptr : limitedToken();
    PROCESS_INFORMATION setup = startSuspended(argv[1], L"\"" + std::wstring(argv[1]) + L"\"", token);
    family.adopt(setup.hProcess);
    const bool setupElevated = isElevated(setup.hProcess);
    if (token && setupElevated)
        fail(L"the setup program was started elevated");
    ResumeThread(setup.hThread);
    CloseHandle(setup.hThread);

    bool toldNotStarted = false;
    Page expected = Page::Licence;
    HWND lastPage = nullptr;
    while (WaitForSingleObject(setup.hProcess, 100) == WAIT_TIMEOUT) {
        if (GetTickCount() > deadline)
            fail(std::wstring(L"the setup program never showed its ") + pageName(expected) + L" page");
        TopWindows top{setup.dwProcessId, {}};
        EnumWindows(collectDialog, reinterpret_cast<LPARAM>(&top));
        for (const HWND dialog : top.dialogs) {
            // A message box (its text is the control 0xFFFF): the setup program reports a failure, or,
            // elevated, that it leaves Zumbrel to be started from the Start menu.
            if (GetDlgItem(dialog, 0xFFFF)) {
                wchar_t text[1024] = {};
                GetDlgItemTextW(dialog, 0xFFFF, text, 1024);
                if (setupElevated && expected == Page::Done &&
                    std::wstring(text).find(kNotStarted) != std::wstring::npos) {
                    toldNotStarted = true;
                    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                    continue;
                }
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
        if (expected == Page::Folder) {
            for (const HWND control : controls) {
                if (_wcsicmp(className(control).c_str(), L"Edit") != 0)
                    continue;
                // (GetWindowTextW does not ask a control of another process for its text.)
                wchar_t offered[MAX_PATH * 4] = {};
                SendMessageW(control, WM_GETTEXT, MAX_PATH * 4, reinterpret_cast<LPARAM>(offered));
                std::fwprintf(stderr, L"setup_driver: the folder page offered %ls\n", offered);
                if (argc == 4)
                    SetWindowTextW(control, argv[3]);
            }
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

    // An elevated setup program that could not reach the desktop's shell said so and started nothing.
    if (toldNotStarted) {
        if (findZumbrelWindow(GetTickCount() + 5000))
            fail(L"the setup program said it started no Zumbrel, but one runs");
        std::printf("\n");
    } else {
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
        const bool zumbrelElevated = isElevated(process);
        PostMessageW(zumbrel, WM_CLOSE, 0, 0);
        WaitForSingleObject(process, 30000);
        CloseHandle(process);

        if (!setupElevated && zumbrelElevated)
            fail(L"Zumbrel runs elevated, started by a setup program that was not");
        if (!setupElevated && startedBy != setup.dwProcessId)
            fail(L"Zumbrel was started by process " + std::to_wstring(startedBy) + L", not by the setup program (" +
                 std::to_wstring(setup.dwProcessId) + L") that the user started");
        // The desktop's shell is Explorer; under Wine it may have been started for the setup program's
        // request, as a process of its family, but it is never the setup program itself.
        if (setupElevated && lowered(programOf(startedBy)) != L"explorer.exe")
            fail(L"Zumbrel was started, with an administrator's rights, by " + programOf(startedBy) + L" (process " +
                 std::to_wstring(startedBy) + L"), not by the desktop's shell");
    }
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
