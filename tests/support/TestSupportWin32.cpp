// The parts of the test support that differ on Windows.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <windows.h>

#include "Utf8Path.h"
#include "platform/WideText.h"

namespace testsupport {

namespace {

// unique_ptr calls this only for a non-null handle, which is why OpenInherited turns
// INVALID_HANDLE_VALUE into null.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle OpenInherited(const std::filesystem::path& path, DWORD access, DWORD disposition)
{
    // TRUE marks the handle inheritable. Together with the inherit flag given to CreateProcessW,
    // this is what lets the child use it as a standard stream.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// One argument as the C runtime's parser reads it back: quotes around it when needed, backslashes
// doubled only where they precede a quote.
std::wstring QuoteArgument(const std::wstring& arg)
{
    // An empty argument needs its quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring quoted = L"\"";
    // Each pass takes a run of backslashes and the character after it. Before a quote, n
    // backslashes become 2n+1: a\"b is written as a\\\"b, where two stand for the backslash and
    // the third escapes the quote. Before another character they stay as they are.
    for (auto it = arg.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        quoted.push_back(*it);
    }
    quoted.push_back(L'"');
    return quoted;
}

// For RunProgram's -1: what could not be done and the system's reason, on standard error, so that a
// failed test shows whether the program never started (under Wine, a new process can die before it
// has started, reported as ERROR_INTERNAL_ERROR) or ran and failed.
int CannotRun(const char* what, const std::filesystem::path& program)
{
    const DWORD error = GetLastError();
    // The system's wording in UTF-8, as every other line here (the C++ library's would be in the ANSI
    // code page), without its line end.
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = text != nullptr ? text : L"";
    LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n' || reason.back() == L' '))
        reason.pop_back();
    std::fprintf(stderr, "RunProgram: %s for %s: %s (Windows error %lu)\n", what, Utf8FromPath(program).c_str(),
                 Utf8FromWide(reason).c_str(), error);
    return -1;
}

} // namespace

std::string Sjis(std::string_view utf8)
{
    const std::wstring wide = WideFromUtf8(utf8);
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    // The first call only measures, the second fills the buffer. With WC_NO_BEST_FIT_CHARS a
    // character that has no exact counterpart sets `lossy` instead of turning into a similar one.
    const int bytes = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &lossy);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), bytes, nullptr, &lossy);
    if (bytes == 0 || lossy)
        throw std::runtime_error("not encodable in CP932: " + std::string(utf8));
    return out;
}

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& out, const std::filesystem::path& err, const std::filesystem::path& in)
{
    Handle input = OpenInherited(in.empty() ? std::filesystem::path(L"NUL") : in, GENERIC_READ, OPEN_EXISTING);
    if (!input)
        return CannotRun("cannot open its standard input", program);
    Handle output = OpenInherited(out, GENERIC_WRITE, CREATE_ALWAYS);
    if (!output)
        return CannotRun("cannot open its standard output", program);
    Handle error = OpenInherited(err, GENERIC_WRITE, CREATE_ALWAYS);
    if (!error)
        return CannotRun("cannot open its standard error", program);

    std::wstring commandLine = QuoteArgument(program.wstring());
    for (const std::string& argument : arguments)
        commandLine += L" " + QuoteArgument(WideFromUtf8(argument));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = error.get();
    PROCESS_INFORMATION process{};
    // Wine on a busy machine now and then loses a new process before it has started (about 2 in 1,000
    // starts while a build runs): CreateProcessW then fails with ERROR_INTERNAL_ERROR, the program
    // never ran and wrote nothing, so starting it again repeats nothing of it. Windows has no such
    // failure, and any other one is the test's to report.
    for (int start = 1; !CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
         ++start) {
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || start == 5 || !RunsUnderWine()) {
            SetLastError(error);
            return CannotRun("CreateProcessW failed", program);
        }
    }
    Handle processHandle(process.hProcess);
    Handle threadHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (!GetExitCodeProcess(process.hProcess, &status))
        return CannotRun("GetExitCodeProcess failed", program);
    return static_cast<int>(status);
}

std::vector<std::string> FilesIn(const std::filesystem::path& dir)
{
    // Not std::filesystem's directory_iterator: the C runtime's directory reading that it rests on
    // cuts a path at 260 characters and then lists another folder.
    WIN32_FIND_DATAW found{};
    // The first call already delivers an entry, so the loop handles `found` before it asks for the
    // next. "." and ".." are listed as well and have to be left out.
    const HANDLE search =
        FindFirstFileExW((dir / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot list " + Utf8FromPath(dir));
    std::vector<std::string> names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Utf8FromWide(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

bool RunsUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and that of Windows does not, so finding the name is
    // enough and it is never called.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool LongPathsWork()
{
    if (RunsUnderWine())
        return true;
    // Windows 10 1607 and later answer for both the system's setting and the program's manifest.
    using Query = BOOLEAN(NTAPI*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const FARPROC found = ntdll != nullptr ? GetProcAddress(ntdll, "RtlAreLongPathsEnabled") : nullptr;
    const auto enabled = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(found));
    // Where the function is not exported the pointer is null, and the answer is false.
    return enabled != nullptr && enabled() != FALSE;
}

bool PermissionsHoldHere(std::initializer_list<std::filesystem::path>)
{
    if (!PermissionsIgnored())
        return true;
    // The lambda takes the return hidden in GTEST_SKIP, which has no value and would not compile
    // in a function returning bool. The caller still has to leave the test on false.
    [] { GTEST_SKIP() << "Wine run by root ignores read-only files: run the Windows tests as an ordinary user"; }();
    return false;
}

std::filesystem::path ProgramToRun(const std::filesystem::path& program)
{
    // PermissionsHoldHere makes no copies on Windows, so the path is already the one to run.
    return program;
}

} // namespace testsupport
