// The whole-or-nothing write: where the bytes end up, what survives a failure, and the reason given
// for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include "AtomicFile.h"
#include "TestSupport.h"
#include "Utf8Path.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const std::string kNew = "the new statement\n";

// Writes `bytes` to `target` through AtomicFile; returns the error of the step that failed.
std::error_code WriteThrough(const fs::path& target, const std::string& bytes)
{
    AtomicFile file(target);
    if (!file.open())
        return file.error();
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.file()), bytes.size());
    if (!file.commit())
        return file.error();
    return {};
}

#ifndef _WIN32
ino_t InodeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}
#endif

TEST(AtomicFileTest, WritableFileInAnUnwritableDirectoryIsWrittenInPlace)
{
    SKIP_ON_WINDOWS("a read-only folder still takes new files");
#ifndef _WIN32
    if (!PermissionsHoldHere())
        return;
    TempDir dir;
    fs::create_directory(dir / "locked");
    WriteFile(dir / "locked" / "t.ofx", kEarlier);
    const ino_t before = InodeOf(dir / "locked" / "t.ofx");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);

    EXPECT_EQ(WriteThrough(dir / "locked" / "t.ofx", kNew), std::error_code());

    EXPECT_EQ(ReadFile(dir / "locked" / "t.ofx"), kNew);
    EXPECT_EQ(InodeOf(dir / "locked" / "t.ofx"), before);
    EXPECT_EQ(FilesIn(dir / "locked"), std::vector<std::string>{"t.ofx"});
#endif
}

// Each failure names the reason of the call that failed, and leaves the earlier file and no other.
TEST(AtomicFileTest, FailuresKeepTheEarlierFileAndSayWhy)
{
    if (!PermissionsHoldHere())
        return;
    struct Case {
        const char* what;
        std::function<fs::path(const TempDir&)> prepare; // returns the target
        std::errc expected;
        const char* notOnWindows = nullptr; // why the case cannot apply there
    };
    const Case cases[] = {
        {"missing directory", [](const TempDir& d) { return d / "gone" / "t.ofx"; },
         std::errc::no_such_file_or_directory},
        {"unwritable directory, no file yet",
         [](const TempDir& d) {
             fs::create_directory(d / "locked");
             fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             return d / "locked" / "t.ofx";
         },
         std::errc::permission_denied, "a read-only folder still takes new files"},
        {"unwritable directory, read-only file",
         [](const TempDir& d) {
             fs::create_directory(d / "locked");
             WriteFile(d / "locked" / "t.ofx", kEarlier);
             fs::permissions(d / "locked" / "t.ofx", fs::perms::owner_read);
             fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             return d / "locked" / "t.ofx";
         },
         std::errc::permission_denied, "a read-only folder still takes new files"},
        {"read-only file",
         [](const TempDir& d) {
             fs::create_directory(d / "locked");
             WriteFile(d / "locked" / "t.ofx", kEarlier);
             fs::permissions(d / "locked" / "t.ofx", fs::perms::owner_read);
             return d / "locked" / "t.ofx";
         },
         std::errc::permission_denied},
        {"link loop",
         [](const TempDir& d) {
             fs::create_directory(d / "locked");
             fs::create_symlink("b", d / "locked" / "a");
             fs::create_symlink("a", d / "locked" / "b");
             return d / "locked" / "a";
         },
         std::errc::too_many_symbolic_link_levels, "symbolic links need a privilege an ordinary user lacks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        if (c.notOnWindows != nullptr) {
            std::printf("case \"%s\" not on Windows: %s\n", c.what, c.notOnWindows);
            continue;
        }
#endif
        TempDir dir;
        const fs::path target = c.prepare(dir);
        const std::vector<std::string> before =
            fs::exists(target.parent_path()) ? FilesIn(target.parent_path()) : std::vector<std::string>{};

        const std::error_code error = WriteThrough(target, kNew);

        EXPECT_EQ(error, std::make_error_code(c.expected)) << error.message();
        EXPECT_EQ(error.message(), std::make_error_code(c.expected).message());
        if (fs::exists(target.parent_path())) {
            fs::permissions(target.parent_path(), fs::perms::owner_all, fs::perm_options::add);
            EXPECT_EQ(FilesIn(target.parent_path()), before);
            std::error_code ec;
            if (fs::is_regular_file(target, ec)) {
                EXPECT_EQ(ReadFile(target), kEarlier);
            }
        }
    }
}

// The rename is the failing call here: the reason must be its own, not whatever errno held.
TEST(AtomicFileTest, FailedRenameSaysWhyAndLeavesNoTemporaryFile)
{
    TempDir dir;
    WriteFile(dir / "t.ofx", kEarlier);
    AtomicFile file(dir / "t.ofx");
    ASSERT_TRUE(file.open());
    std::fputs(kNew.c_str(), file.file());
    fs::remove(dir / "t.ofx");
    fs::create_directories(dir / "t.ofx" / "inside");

    EXPECT_FALSE(file.commit());
#ifdef _WIN32
    // Windows refuses to put a file in a folder's place as access denied.
    EXPECT_EQ(file.error(), std::errc::permission_denied) << file.error().message();
#else
    EXPECT_EQ(file.error(), std::errc::is_a_directory) << file.error().message();
#endif
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"t.ofx"});
}

// Names up to the file system's limit; a Japanese name that fits a volume counting its limit in bytes
// (Wine on Linux, a Samba share) with little to spare, where the temporary file's longer name does
// not; a folder deeper than 260 characters. A name the file system takes for the target never fails
// for the temporary file's sake.
TEST(AtomicFileTest, LongNamesAndPathsAreWritten)
{
#ifdef _WIN32
    if (!LongPathsWork())
        GTEST_SKIP() << "not on this Windows: paths longer than 260 characters need LongPathsEnabled in the "
                        "registry and a program that declares itself long-path aware";
    const std::size_t limit = 255;
#else
    const std::size_t limit = static_cast<std::size_t>(pathconf(fs::temp_directory_path().c_str(), _PC_NAME_MAX));
#endif
    ASSERT_GT(limit, 20u);
    TempDir dir;
    std::string japanese;
    for (int i = 0; i < 80; ++i)
        japanese += "明";
    std::vector<fs::path> targets;
    for (const std::size_t length : {limit - 18, limit - 17, limit - 1, limit})
        targets.push_back(dir / (std::string(length - 4, 'n') + ".ofx"));
    targets.push_back(dir.path() / PathFromUtf8(japanese + ".ofx"));
    targets.push_back(dir.path() / std::string(100, 'd') / std::string(100, 'e') / std::string(100, 'f') /
                      "Zumbrel.ofx");
    for (const fs::path& target : targets) {
        SCOPED_TRACE(Utf8FromPath(target));
        fs::create_directories(target.parent_path());
        for (const bool existing : {false, true}) {
            if (existing)
                WriteFile(target, kEarlier);
            EXPECT_EQ(WriteThrough(target, kNew), std::error_code());
            EXPECT_EQ(ReadFile(target), kNew);
            EXPECT_EQ(FilesIn(target.parent_path()), std::vector<std::string>{Utf8FromPath(target.filename())});
        }
        // One by one: removing a whole tree reads folders, which the C runtime cannot past 260
        // characters on Windows.
        for (fs::path gone = target; gone != dir.path(); gone = gone.parent_path())
            fs::remove(gone);
    }
}

TEST(AtomicFileTest, DanglingLinkGetsItsFileCreatedAndStaysALink)
{
    SKIP_ON_WINDOWS("symbolic links need a privilege an ordinary user lacks");
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> link; // makes dir/out.ofx lead to dir/sub/real.ofx
    };
    const Case cases[] = {
        {"relative link", [](const TempDir& d) { fs::create_symlink("sub/real.ofx", d / "out.ofx"); }},
        {"absolute link", [](const TempDir& d) { fs::create_symlink(d / "sub" / "real.ofx", d / "out.ofx"); }},
        {"chain of links",
         [](const TempDir& d) {
             fs::create_symlink("real.ofx", d / "sub" / "middle.ofx");
             fs::create_symlink("sub/middle.ofx", d / "out.ofx");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir / "sub");
        c.link(dir);

        EXPECT_EQ(WriteThrough(dir / "out.ofx", kNew), std::error_code());

        EXPECT_TRUE(fs::is_symlink(dir / "out.ofx"));
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "sub" / "real.ofx")));
        EXPECT_EQ(ReadFile(dir / "sub" / "real.ofx"), kNew);
        EXPECT_EQ(ReadFile(dir / "out.ofx"), kNew);
    }
}

// A replaced statement goes back to the owner and group it had, with its mode. Only root can give a
// file to another user, so an ordinary user shows the group (one of the user's other groups, which a
// new file does not get) and the mode.
TEST(AtomicFileTest, ReplacedFileKeepsItsOwnerGroupAndMode)
{
    SKIP_ON_WINDOWS("files have no owner or mode bits to keep; a new file takes its folder's permissions");
#ifndef _WIN32
    uid_t owner = geteuid();
    gid_t group = getegid();
    if (owner == 0) {
        owner = kUnprivilegedId;
        group = kUnprivilegedId;
    } else {
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
        groups.resize(static_cast<std::size_t>(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
        for (const gid_t other : groups) {
            if (other != group) {
                group = other;
                break;
            }
        }
    }
    TempDir dir;
    WriteFile(dir / "t.ofx", kEarlier);
    ASSERT_EQ(chown((dir / "t.ofx").c_str(), owner, group), 0) << std::strerror(errno);
    ASSERT_EQ(chmod((dir / "t.ofx").c_str(), 0604), 0);

    EXPECT_EQ(WriteThrough(dir / "t.ofx", kNew), std::error_code());

    struct stat info {};
    ASSERT_EQ(stat((dir / "t.ofx").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFile(dir / "t.ofx"), kNew);
    if (group == getegid()) {
        GTEST_SKIP() << "the mode was kept; the owner needs root to show, and the group a user in a second group "
                        "(a new file gets the first): run as root, or as a member of two groups";
    }
    if (owner == geteuid())
        std::printf("The group and the mode were kept; the owner needs root to show\n");
#endif
}

#ifndef _WIN32
// A write part way, by another process: hold_temporary under bash, after `shellPrefix`.
class HeldWrite {
public:
    HeldWrite(const fs::path& target, const std::string& shellPrefix) : m_ready(m_capture / "ready")
    {
        const std::string command = shellPrefix + "exec " + ShellQuote(ZUMBREL_HOLD_TEMPORARY) + " " +
                                    ShellQuote(target.string()) + " " + ShellQuote(m_ready.string());
        std::string words[] = {"bash", "-c", command};
        char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
        if (posix_spawn(&m_pid, "/bin/bash", nullptr, nullptr, argv, environ) != 0)
            m_pid = -1;
    }
    ~HeldWrite()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Waits until the temporary file holds the beginning of the statement; false when the process
    // ended first.
    bool waitUntilWritten()
    {
        for (;;) {
            if (fs::exists(m_ready))
                return true;
            if (m_pid <= 0 || waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool send(int signal) { return kill(m_pid, signal) == 0; }

    // The raw wait status once the process has ended.
    int wait()
    {
        int raw = 0;
        const pid_t ended = waitpid(m_pid, &raw, 0);
        m_pid = -1;
        return ended > 0 ? raw : -1;
    }

private:
    TempDir m_capture;
    fs::path m_ready;
    pid_t m_pid = -1;
};
#endif

#ifdef _WIN32
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

// A program running beside the test; ended when the test is done with it and it still runs.
class OtherProgram {
public:
    OtherProgram(const fs::path& program, const std::vector<fs::path>& arguments, DWORD flags = 0)
    {
        std::wstring commandLine = L"\"" + program.wstring() + L"\"";
        for (const fs::path& argument : arguments)
            commandLine += L" \"" + argument.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                           &startup, &process)) {
            m_process.reset(process.hProcess);
            CloseHandle(process.hThread);
            m_id = process.dwProcessId;
        }
    }
    ~OtherProgram()
    {
        if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process.get(), 1);
            WaitForSingleObject(m_process.get(), INFINITE);
        }
    }

    DWORD id() const { return m_id; }

    // Waits until `file` exists; false when the program ended first.
    bool waitForFile(const fs::path& file) const
    {
        for (;;) {
            if (fs::exists(file))
                return true;
            if (!m_process || WaitForSingleObject(m_process.get(), 5) != WAIT_TIMEOUT)
                return false;
        }
    }

    // The exit code once the program has ended, waiting at most `milliseconds`; -1 while it runs.
    long long exitCode(DWORD milliseconds) const
    {
        DWORD code = 0;
        if (!m_process || WaitForSingleObject(m_process.get(), milliseconds) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(m_process.get(), &code))
            return -1;
        return code;
    }

private:
    std::unique_ptr<void, HandleCloser> m_process;
    DWORD m_id = 0;
};

// A console that this process can write to and send events in.
bool HasConsole()
{
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    const bool console = GetConsoleMode(screen, &mode) != 0;
    CloseHandle(screen);
    return console;
}
#endif

// Ctrl-C, a request to end and the terminal closing each end a write part way: its temporary file is
// removed, the process ends as it would have, and the earlier statement stays. A signal that the
// program was started to ignore (nohup) stays ignored. SIGKILL cannot be caught and is no case here.
TEST(AtomicFileTest, InterruptedWriteRemovesItsTemporaryFile)
{
#ifdef _WIN32
    // A console of the test's own where it has none that works (Wine run without a terminal). Wine
    // can then send Ctrl-C in it, although without a display it shows no screen.
    const bool hadConsole = HasConsole();
    const bool ownConsole = !hadConsole && (FreeConsole(), AllocConsole());
    struct ConsoleRelease {
        bool own;
        ~ConsoleRelease()
        {
            if (own)
                FreeConsole();
        }
    } release{ownConsole};
    ASSERT_TRUE(hadConsole || ownConsole) << "no console to send Ctrl-C in (error " << GetLastError() << ")";
    // The console's close button cannot be pressed from here; its event takes the same way.
    const struct {
        const char* what;
        DWORD event;
    } cases[] = {{"Ctrl-C", CTRL_C_EVENT}, {"Ctrl-Break", CTRL_BREAK_EVENT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.event == CTRL_BREAK_EVENT && RunsUnderWine()) {
            std::printf("case \"%s\" not under Wine, which sends Ctrl-C alone\n", c.what);
            continue;
        }
        TempDir dir;
        TempDir capture;
        WriteFile(dir / "t.ofx", kEarlier);
        // Windows sends Ctrl-C to every program of the console, this test too, which must not end by
        // it, and Ctrl-Break to one process group. Wine sends Ctrl-C to a process group only.
        const bool ownGroup = c.event == CTRL_BREAK_EVENT || RunsUnderWine();
        SetConsoleCtrlHandler(nullptr, TRUE);
        OtherProgram write(ZUMBREL_HOLD_TEMPORARY, {dir / "t.ofx", capture / "ready"},
                           ownGroup ? CREATE_NEW_PROCESS_GROUP : 0);
        ASSERT_TRUE(write.waitForFile(capture / "ready"));
        ASSERT_EQ(FilesIn(dir.path()).size(), 2u) << "the temporary file is there while the write goes on";

        ASSERT_TRUE(GenerateConsoleCtrlEvent(c.event, ownGroup ? write.id() : 0));
        const long long code = write.exitCode(10000);
        SetConsoleCtrlHandler(nullptr, FALSE);

        ASSERT_NE(code, -1) << "the program still runs";
        // Wine's own handler ends the program with 0.
        if (!RunsUnderWine()) {
            EXPECT_EQ(code, static_cast<long long>(STATUS_CONTROL_C_EXIT));
        }
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"t.ofx"});
        EXPECT_EQ(ReadFile(dir / "t.ofx"), kEarlier);
    }
#else
    struct Case {
        const char* what;
        std::vector<int> signals; // sent in turn
        int endedBy;
        std::string shellPrefix = {};
    };
    const Case cases[] = {
        {"Ctrl-C", {SIGINT}, SIGINT},
        {"a request to end", {SIGTERM}, SIGTERM},
        {"the terminal closing", {SIGHUP}, SIGHUP},
        {"the terminal closing under nohup, then a request to end", {SIGHUP, SIGTERM}, SIGTERM, "trap '' HUP; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "t.ofx", kEarlier);
        HeldWrite write(dir / "t.ofx", c.shellPrefix);
        ASSERT_TRUE(write.waitUntilWritten());
        ASSERT_EQ(FilesIn(dir.path()).size(), 2u) << "the temporary file is there while the write goes on";

        for (const int signal : c.signals)
            ASSERT_TRUE(write.send(signal));
        const int raw = write.wait();

        ASSERT_TRUE(WIFSIGNALED(raw)) << "status " << raw;
        EXPECT_EQ(WTERMSIG(raw), c.endedBy);
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"t.ofx"});
        EXPECT_EQ(ReadFile(dir / "t.ofx"), kEarlier);
    }
#endif
}

// Another program holds the statement open, as a virus scanner, the search indexer or the preview
// pane does for a moment with every new file, and a finance application with the statement it
// imports. A short hold is waited out, before the write or during the rename; one that lasts fails
// with that reason and keeps the earlier statement; one that shares writing but not deleting lets
// the statement be written in place.
TEST(AtomicFileTest, StatementHeldByAnotherProgram)
{
#ifndef _WIN32
    GTEST_SKIP() << "POSIX systems do not lock files against sharing";
#else
    struct Case {
        const char* what;
        const char* sharing;
        const char* milliseconds;
        bool heldFromTheStart; // or only once the statement is written, until after the rename
        bool written;
    };
    const Case cases[] = {
        {"half a second, without sharing", "none", "500", true, true},
        {"half a second during the rename, without sharing", "none", "500", false, true},
        {"throughout, without sharing", "none", "60000", true, false},
        {"throughout, sharing reading and writing", "read-write", "60000", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TempDir capture;
        WriteFile(dir / "t.ofx", kEarlier);
        std::optional<OtherProgram> holder;
        const auto hold = [&] {
            holder.emplace(ZUMBREL_HOLD_FILE,
                           std::vector<fs::path>{dir / "t.ofx", c.sharing, c.milliseconds, capture / "held"});
            return holder->waitForFile(capture / "held");
        };
        if (c.heldFromTheStart) {
            ASSERT_TRUE(hold());
        }

        AtomicFile file(dir / "t.ofx");
        const bool opened = file.open();
        if (opened) {
            std::fputs(kNew.c_str(), file.file());
            if (!c.heldFromTheStart) {
                ASSERT_TRUE(hold());
            }
        }
        const bool written = opened && file.commit();

        EXPECT_EQ(written, c.written) << file.error().message();
        if (!c.written) {
            EXPECT_EQ(file.error().message(), "another program has the file open");
        }
        holder.reset();
        EXPECT_EQ(ReadFile(dir / "t.ofx"), c.written ? kNew : kEarlier);
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"t.ofx"});
    }
#endif
}

// Writing is all the user must be allowed: a statement that may not be read is replaced as well.
TEST(AtomicFileTest, WriteOnlyFileIsReplaced)
{
    SKIP_ON_WINDOWS("a file cannot be made write-only");
#ifndef _WIN32
    if (!PermissionsHoldHere())
        return;
    TempDir dir;
    WriteFile(dir / "t.ofx", kEarlier);
    fs::permissions(dir / "t.ofx", fs::perms::owner_write, fs::perm_options::replace);

    EXPECT_EQ(WriteThrough(dir / "t.ofx", kNew), std::error_code());

    EXPECT_EQ(fs::status(dir / "t.ofx").permissions(), fs::perms::owner_write);
    fs::permissions(dir / "t.ofx", fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(ReadFile(dir / "t.ofx"), kNew);
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"t.ofx"});
#endif
}

} // namespace
