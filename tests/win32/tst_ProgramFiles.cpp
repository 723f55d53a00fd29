// Where the Win32 window's program finds its own files: its folder (from a folder at the path limit
// and beyond it, as Windows names the running program), the statement and the help beside it, and
// the user's data folder.
#include "ProgramFiles.h"
#include "Utf8Path.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace win32test;

namespace {

std::filesystem::path thisProgramsFolder()
{
    std::wstring name(32768, L'\0');
    name.resize(GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    return std::filesystem::path(name).parent_path();
}

// The form of `path` that the file functions take beyond MAX_PATH.
std::wstring longForm(const std::filesystem::path& path)
{
    return L"\\\\?\\" + path.wstring();
}

// A folder below `base` whose full path is `length` characters long, made with every folder on the
// way; its last folder's name is Japanese, as a user's often is.
std::filesystem::path makeFolderOfLength(const std::filesystem::path& base, std::size_t length)
{
    std::filesystem::path folder = base;
    EXPECT_TRUE(CreateDirectoryW(longForm(folder).c_str(), nullptr)) << "error " << GetLastError();
    for (;;) {
        const std::size_t now = folder.native().size();
        const std::size_t left = length - now - 1; // the separator
        std::wstring name;
        if (left <= 100)
            name = std::wstring(left > 2 ? left - 2 : left, L'x') + (left > 2 ? L"明細" : L"");
        else
            name = std::wstring(std::min<std::size_t>(left - 40, 200), L'd');
        folder /= name;
        EXPECT_TRUE(CreateDirectoryW(longForm(folder).c_str(), nullptr)) << "error " << GetLastError();
        if (folder.native().size() == length)
            return folder;
    }
}

struct Found {
    std::filesystem::path folder, statement, help;
};

// Runs a copy of the probe program as `program` (its folder made) and reads what it found.
bool runProbe(const std::filesystem::path& program, const std::filesystem::path& answers, Found& found)
{
    if (!CopyFileW(longForm(thisProgramsFolder() / L"program_files_probe.exe").c_str(), longForm(program).c_str(),
                   FALSE)) {
        ADD_FAILURE() << "cannot copy the probe to " << Utf8FromPath(program) << ": error " << GetLastError();
        return false;
    }
    std::wstring commandLine = L"\"" + program.wstring() + L"\" \"" + answers.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    DWORD status = 1;
    WaitForSingleObject(process.hProcess, 60000);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    EXPECT_EQ(status, 0u);
    std::istringstream lines(ReadBytes(answers));
    std::string folder, statement, help;
    std::getline(lines, folder);
    std::getline(lines, statement);
    std::getline(lines, help);
    found = {PathFromUtf8(folder), PathFromUtf8(statement), PathFromUtf8(help)};
    return true;
}

std::wstring environmentVariable(const wchar_t* name)
{
    std::wstring value(32768, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    return value;
}

} // namespace

namespace {

// Runs the probe as Zumbrel.exe from a folder where the program's path is `length` characters long,
// and checks that the program knows its own folder, so the statement and the help are beside it,
// never in a folder named by a cut path. False when the system would not start it from there.
bool foundBesideTheProgram(std::size_t length)
{
    SCOPED_TRACE("the program's path " + std::to_string(length) + " characters long");
    TempDir dir;
    const std::wstring program = L"Zumbrel.exe";
    const std::filesystem::path folder = makeFolderOfLength(dir.path() / L"program", length - program.size() - 1);
    Found found;
    if (!runProbe(folder / program, dir.path() / L"found.txt", found))
        return false;
    EXPECT_EQ(found.folder, folder);
    EXPECT_EQ(found.help, folder / L"Zumbrel.chm");
    // Windows may refuse a file in a folder this deep to a program without long paths; then the
    // statement goes to the user's data folder, as for any folder it cannot write.
    if (RunsUnderWine() || found.statement.parent_path() != ProgramDataDirectory()) {
        EXPECT_EQ(found.statement, folder / L"Zumbrel.ofx");
    }
    return true;
}

} // namespace

TEST(ProgramFiles, FromAFolderThatFillsMaxPathTheStatementAndTheHelpAreBesideTheProgram)
{
    EXPECT_TRUE(foundBesideTheProgram(MAX_PATH - 1)) << "the program did not start: error " << GetLastError();
}

// One character beyond, and far beyond: a program's path that only a system with long paths turned
// on starts a program from (neither Wine nor Windows as it comes).
TEST(ProgramFiles, FromAFolderBeyondMaxPathTheStatementAndTheHelpAreBesideTheProgram)
{
    for (const std::size_t length : {std::size_t{MAX_PATH}, std::size_t{MAX_PATH} + 1, std::size_t{3} * MAX_PATH}) {
        if (!foundBesideTheProgram(length))
            GTEST_SKIP() << "the system starts no program from a path of " << length << " characters";
    }
}

// The statement of a program the user cannot write beside goes to the user's own local application
// data (not the roaming profile, which Windows copies at every sign-in), in a folder of the program's
// own.
TEST(ProgramFiles, TheDataFolderIsTheProgramsOwnInTheUsersLocalApplicationData)
{
    const std::wstring local = environmentVariable(L"LOCALAPPDATA");
    ASSERT_FALSE(local.empty()) << "Windows names no local application data folder";
    EXPECT_EQ(ProgramDataDirectory(), std::filesystem::path(local) / L"Orvandel" / L"Zumbrel");
}
