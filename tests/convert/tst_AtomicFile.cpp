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
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char** environ;

// Every fsync of this test program, the core's included, comes here first: while a test listens, the
// file it syncs is noted (its device, inode and whether it is a folder) before the system syncs it.
struct SyncedFile {
    dev_t device;
    ino_t inode;
    bool folder;
    bool operator==(const SyncedFile&) const = default;
};
std::vector<SyncedFile>* g_synced = nullptr;

extern "C" int fsync(int fd)
{
    struct stat info {};
    if (g_synced != nullptr && ::fstat(fd, &info) == 0)
        g_synced->push_back({info.st_dev, info.st_ino, S_ISDIR(info.st_mode)});
    return static_cast<int>(syscall(SYS_fsync, fd));
}

// And every fchmod: a test may have it answer as a file system that holds no modes does.
int g_fchmodError = 0;

extern "C" int fchmod(int fd, mode_t mode)
{
    if (g_fchmodError != 0) {
        errno = g_fchmodError;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fchmod, fd, mode));
}
#endif

#include "AtomicFile.h"
#include "TestSupport.h"
#include "Utf8Path.h"
#include "platform/FileSystem.h"
#include "platform/OpenFile.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const std::string kNew = "the new statement\n";

// Writes `bytes` to `target` through AtomicFile, read from `inputs`; returns the error of the step that
// failed.
std::error_code WriteThrough(const fs::path& target, const std::string& bytes, std::vector<FileIdentity> inputs = {})
{
    AtomicFile file(target, std::move(inputs));
    if (!file.open())
        return file.error();
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.file()), bytes.size());
    if (!file.commit())
        return file.error();
    return {};
}

// Which file `path` is, as a reader that opened it would say.
FileIdentity IdentityOfFile(const fs::path& path)
{
    std::error_code error;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "rb", error), &std::fclose);
    EXPECT_TRUE(file) << error.message();
    return file ? filesystem_ops::IdentityOf(file.get()).value_or(FileIdentity{}) : FileIdentity{};
}

#ifndef _WIN32
ino_t InodeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}
#endif

// Each refusal is known before anything is made: it names its cause (or the reason of the call that
// failed), and leaves the earlier file and no other.
TEST(AtomicFileTest, FailuresKeepTheEarlierFileAndSayWhy)
{
    if (!PermissionsHoldHere())
        return;
    struct Case {
        const char* what;
        std::function<fs::path(const TempDir&)> prepare; // returns the target
        std::error_code expected;
        const char* notOnWindows = nullptr; // why the case cannot apply there
        const char* readFrom = nullptr;     // the file in "locked" that the statement was read from
    };
    const auto notWritable = make_error_code(WriteRefusal::FolderNotWritable);
    const Case cases[] = {
        {"missing directory", [](const TempDir& d) { return d / "gone" / "t.ofx"; },
         make_error_code(std::errc::no_such_file_or_directory)},
        {"unwritable directory, no file yet",
         [](const TempDir& d) {
             fs::create_directory(d / "locked");
             fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             return d / "locked" / "t.ofx";
         },
         notWritable, "a read-only folder still takes new files"},
        {"unwritable directory, writable file",
         [](const TempDir& d) {
             fs::create_directory(d / "locked");
             WriteFile(d / "locked" / "t.ofx", kEarlier);
             fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             return d / "locked" / "t.ofx";
         },
         notWritable, "a read-only folder still takes new files"},
        {"unwritable directory, read-only file",
         [](const TempDir& d) {
             fs::create_directory(d / "locked");
             WriteFile(d / "locked" / "t.ofx", kEarlier);
             fs::permissions(d / "locked" / "t.ofx", fs::perms::owner_read);
             fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             return d / "locked" / "t.ofx";
         },
         notWritable, "a read-only folder still takes new files"},
        {"read-only file",
         [](const TempDir& d) {
             fs::create_directory(d / "locked");
             WriteFile(d / "locked" / "t.ofx", kEarlier);
             fs::permissions(d / "locked" / "t.ofx", fs::perms::owner_read);
             return d / "locked" / "t.ofx";
         },
         make_error_code(WriteRefusal::ReadOnly)},
        {"the file the statement was read from",
         [](const TempDir& d) {
             fs::create_directory(d / "locked");
             WriteFile(d / "locked" / "t.ofx", kEarlier);
             return d / "locked" / "t.ofx";
         },
         make_error_code(WriteRefusal::InputFile), nullptr, "t.ofx"},
        {"another name of the file the statement was read from",
         [](const TempDir& d) {
             fs::create_directory(d / "locked");
             WriteFile(d / "locked" / "t.ofx", kEarlier);
             fs::create_hard_link(d / "locked" / "t.ofx", d / "locked" / "in.csv");
             return d / "locked" / "t.ofx";
         },
         make_error_code(WriteRefusal::InputFile), nullptr, "in.csv"},
        {"link loop",
         [](const TempDir& d) {
             fs::create_directory(d / "locked");
             fs::create_symlink("b", d / "locked" / "a");
             fs::create_symlink("a", d / "locked" / "b");
             return d / "locked" / "a";
         },
         make_error_code(std::errc::too_many_symbolic_link_levels), "symbolic links need a privilege an ordinary user lacks"},
        // One more than the system follows: none of them is replaced, and nothing created at the end.
        {"a dangling chain of 41 links",
         [](const TempDir& d) {
             fs::create_directory(d / "locked");
             for (int i = 0; i < 41; ++i)
                 fs::create_symlink("l" + std::to_string(i + 1), d / "locked" / ("l" + std::to_string(i)));
             return d / "locked" / "l0";
         },
         make_error_code(std::errc::too_many_symbolic_link_levels), "symbolic links need a privilege an ordinary user lacks"},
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

        std::vector<FileIdentity> inputs;
        if (c.readFrom != nullptr)
            inputs.push_back(IdentityOfFile(dir / "locked" / c.readFrom));

        const std::error_code error = WriteThrough(target, kNew, inputs);

        EXPECT_EQ(error, c.expected) << error.message();
        EXPECT_EQ(error.message(), c.expected.message());
        if (fs::exists(target.parent_path())) {
            fs::permissions(target.parent_path(), fs::perms::owner_all, fs::perm_options::add);
            EXPECT_EQ(FilesIn(target.parent_path()), before);
            std::error_code ec;
            if (fs::is_regular_file(target, ec)) {
                EXPECT_EQ(ReadFile(target), kEarlier);
            }
            for (const std::string& name : FilesIn(target.parent_path())) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target.parent_path() / name)) ||
                            fs::is_symlink(fs::symlink_status(target.parent_path() / name)));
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

// The temporary file's bytes are on the disk before it takes the target's place, and the folder's
// entry after: a power loss just after the rename must not leave an empty or cut statement where a
// whole one was. A step that fails keeps the earlier statement (longer than the new one here), the
// same file, and leaves nothing beside it; once the new one is in place, a folder that cannot be
// synced is said and fails nothing.
TEST(AtomicFileTest, TemporaryIsSyncedBeforeItTakesThePlace)
{
    using Steps = std::vector<WriteStep>;
    const Steps all{WriteStep::GiveRights, WriteStep::SyncTemporary, WriteStep::Replace, WriteStep::SyncFolder};
    const struct {
        std::optional<WriteStep> failing;
        std::size_t stepsTaken;
    } cases[] = {{{}, 4}, {WriteStep::GiveRights, 1}, {WriteStep::SyncTemporary, 2}, {WriteStep::Replace, 3},
                 {WriteStep::SyncFolder, 4}};
    const std::string earlier = std::string(700 * 1024, 'x') + "\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stepsTaken);
        TempDir dir;
        WriteFile(dir / "t.ofx", earlier);
#ifndef _WIN32
        const ino_t before = InodeOf(dir / "t.ofx");
#endif
        Steps steps;
        AtomicFile file(dir / "t.ofx");
        file.setStepCheck([&](WriteStep step) -> std::error_code {
            steps.push_back(step);
            return step == c.failing ? std::make_error_code(std::errc::io_error) : std::error_code();
        });
        ASSERT_TRUE(file.open());
        std::fputs(kNew.c_str(), file.file());
        const bool replaced = !c.failing || *c.failing == WriteStep::SyncFolder;

        EXPECT_EQ(file.commit(), replaced);

        EXPECT_EQ(steps, Steps(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.stepsTaken)));
        if (!replaced) {
            EXPECT_EQ(file.error(), std::errc::io_error);
        } else {
            EXPECT_EQ(file.folderSynced(), !c.failing.has_value());
        }
        EXPECT_TRUE(ReadFile(dir / "t.ofx") == (replaced ? kNew : earlier));
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"t.ofx"});
#ifndef _WIN32
        EXPECT_EQ(InodeOf(dir / "t.ofx") == before, !replaced) << "kept as it was, or replaced";
#endif
    }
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
// A write part way, by another process: hold_temporary.
class HeldWrite {
public:
    explicit HeldWrite(const fs::path& target) : m_ready(m_capture / "ready")
    {
        std::string words[] = {ZUMBREL_HOLD_TEMPORARY, target.string(), m_ready.string()};
        char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
        if (posix_spawn(&m_pid, ZUMBREL_HOLD_TEMPORARY, nullptr, nullptr, argv, environ) != 0)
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

    // Ends it by `signal`; true when the signal ended it.
    bool end(int signal)
    {
        int raw = 0;
        const bool ended = kill(m_pid, signal) == 0 && waitpid(m_pid, &raw, 0) == m_pid;
        m_pid = -1;
        return ended && WIFSIGNALED(raw) && WTERMSIG(raw) == signal;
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
    OtherProgram(const fs::path& program, const std::vector<fs::path>& arguments)
    {
        std::wstring commandLine = L"\"" + program.wstring() + L"\"";
        for (const fs::path& argument : arguments)
            commandLine += L" \"" + argument.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &process)) {
            m_process.reset(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
    ~OtherProgram() { end(); }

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

    // Ends it as Task Manager does; true when it ran until then.
    bool end()
    {
        if (!m_process || WaitForSingleObject(m_process.get(), 0) != WAIT_TIMEOUT)
            return false;
        TerminateProcess(m_process.get(), 1);
        WaitForSingleObject(m_process.get(), INFINITE);
        m_process.reset();
        return true;
    }

private:
    std::unique_ptr<void, HandleCloser> m_process;
};

// A write part way, by another program: hold_temporary.
class HeldWrite {
public:
    explicit HeldWrite(const fs::path& target) : m_program(ZUMBREL_HOLD_TEMPORARY, {target, m_capture / "ready"}) {}
    bool waitUntilWritten() { return m_program.waitForFile(m_capture / "ready"); }
    // No signal on Windows: ended as by Task Manager, or a crash.
    bool end(int) { return m_program.end(); }

private:
    TempDir m_capture;
    OtherProgram m_program;
};
const int kEndings[] = {0}; // TerminateProcess
#else
const int kEndings[] = {SIGINT, SIGTERM, SIGKILL};
#endif

// A write ended by force (Ctrl-C, a request to end, SIGKILL: the program handles no signal) leaves the
// earlier statement whole and its own temporary file, nothing else. The next write into that folder
// removes such a file, however it was ended, and never the temporary file of a write still going on,
// however old; nor one that is brand new. A second write of a statement being written is refused.
TEST(AtomicFileTest, WriteEndedByForceLeavesTheEarlierStatementAndTheNextWriteSweeps)
{
    const std::string left = ".t.ofx.zumbrel.tmp";
    const std::string running = ".other.ofx.zumbrel.tmp";
    for (const int signal : kEndings) {
        SCOPED_TRACE(signal);
        TempDir dir;
        WriteFile(dir / "t.ofx", kEarlier);
        {
            HeldWrite ended(dir / "t.ofx");
            ASSERT_TRUE(ended.waitUntilWritten());
            ASSERT_EQ(WriteThrough(dir / "t.ofx", kNew), make_error_code(WriteRefusal::InUse));
            EXPECT_TRUE(ended.end(signal));
        }
        EXPECT_EQ(ReadFile(dir / "t.ofx"), kEarlier);
        EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{left, "t.ofx"}));

        HeldWrite other(dir / "other.ofx");
        ASSERT_TRUE(other.waitUntilWritten());
#ifndef _WIN32
        // As old as can be, and the one left brand new: where a write creates its file and locks it
        // in two steps, a brand new one is left. On Windows a file is held from its first moment.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(dir / running, old);
        fs::last_write_time(dir / left, fs::file_time_type::clock::now() + std::chrono::hours(1));
        EXPECT_EQ(WriteThrough(dir / "new.ofx", kNew), std::error_code());
        EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{running, left, "new.ofx", "t.ofx"}))
            << "a brand new one stays";
        fs::last_write_time(dir / left, old);
#endif

        EXPECT_EQ(WriteThrough(dir / "new.ofx", kNew), std::error_code());

        EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{running, "new.ofx", "t.ofx"}));
        EXPECT_EQ(WriteThrough(dir / "t.ofx", kNew), std::error_code());
        EXPECT_EQ(ReadFile(dir / "t.ofx"), kNew);
    }
}

// A replaced statement keeps its access control list, whose mask the group bits of its mode are:
// carrying the mode alone would let the owning group do what the list allowed one named user. Its
// other extended attributes stay too.
TEST(AtomicFileTest, ReplacedFileKeepsItsAccessControlListAndAttributes)
{
    SKIP_ON_WINDOWS("a new file takes its folder's access control list there");
#ifndef _WIN32
    TempDir dir;
    TempDir capture;
    const fs::path target = dir / "t.ofx";
    WriteFile(target, kEarlier);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string quoted = ShellQuote(target.string());
    if (std::system(("setfacl -m u:65534:rw " + quoted + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "setfacl (package acl) is missing, or this file system keeps no access control lists";
    const bool attributes = setxattr(target.c_str(), "user.zumbrel", "kept", 4, 0) == 0;
    const auto acl = [&] {
        const std::string command = "getfacl --omit-header --numeric " + quoted + " > " +
                                    ShellQuote((capture / "acl").string()) + " 2>/dev/null";
        return std::system(command.c_str()) == 0 ? ReadFile(capture / "acl") : std::string("(getfacl failed)");
    };
    const std::string before = acl();
    ASSERT_NE(before.find("user:65534:rw-"), std::string::npos) << before;

    EXPECT_EQ(WriteThrough(target, kNew), std::error_code());

    EXPECT_EQ(ReadFile(target), kNew);
    EXPECT_EQ(acl(), before);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u) << "the group bits are the list's mask";
    if (!attributes) {
        std::printf("This file system keeps no user attributes: only the access control list was shown\n");
        return;
    }
    char value[16] = {};
    EXPECT_EQ(getxattr(target.c_str(), "user.zumbrel", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
#endif
}

// Linux does not follow another user's link in a shared sticky folder such as /tmp
// (fs.protected_symlinks, Debian's default): a user who plants one cannot make another user's program
// write over, or create, a file that only that user may write. Nor does the write. A link of the
// folder's owner is followed.
TEST(AtomicFileTest, PlantedLinkInASharedFolderIsNotFollowed)
{
    SKIP_ON_WINDOWS("there are no sticky folders");
#ifndef _WIN32
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to plant a link as another user and to turn fs.protected_symlinks on for the "
                        "run; a root run shows it";
    const FileSystemSetting protectedLinks("protected_symlinks", "1");
    if (!protectedLinks.set())
        GTEST_SKIP() << "fs.protected_symlinks cannot be set here (no /proc/sys, or it is read-only)";
    struct Case {
        const char* what;
        const char* pointsTo; // in dir/private
        unsigned linkOwner;
        unsigned folderOwner;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link to an existing file", "important.conf", kUnprivilegedId, 0, false},
        {"another user's dangling link", "new.conf", kUnprivilegedId, 0, false},
        {"a link of the folder's owner", "important.conf", kUnprivilegedId, kUnprivilegedId, true},
        {"a link of the writer's own", "new.conf", 0, kUnprivilegedId, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir / "private");
        fs::create_directories(dir / "shared");
        WriteFile(dir / "private" / "important.conf", "important\n");
        ASSERT_EQ(chown((dir / "shared").c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
        fs::create_symlink(dir / "private" / c.pointsTo, dir / "shared" / "report.ofx");
        ASSERT_EQ(lchown((dir / "shared" / "report.ofx").c_str(), c.linkOwner, c.linkOwner), 0);

        const std::error_code error = WriteThrough(dir / "shared" / "report.ofx", kNew);

        EXPECT_TRUE(fs::is_symlink(dir / "shared" / "report.ofx"));
        EXPECT_EQ(FilesIn(dir / "shared"), std::vector<std::string>{"report.ofx"});
        const fs::path pointed = dir / "private" / c.pointsTo;
        if (c.followed) {
            EXPECT_EQ(error, std::error_code()) << error.message();
            EXPECT_EQ(ReadFile(pointed), kNew);
            continue;
        }
        EXPECT_EQ(error, std::errc::permission_denied) << error.message();
        EXPECT_EQ(error.message(), std::make_error_code(std::errc::permission_denied).message());
        if (std::string(c.pointsTo) == "new.conf") {
            EXPECT_FALSE(fs::exists(pointed)) << "no file is created where the link points";
        } else {
            EXPECT_EQ(ReadFile(pointed), "important\n");
        }
        EXPECT_EQ(FilesIn(dir / "private"), std::vector<std::string>{"important.conf"});
    }
#endif
}

// Another program holds the statement open, as a virus scanner, the search indexer or the preview
// pane does for a moment with every new file, and a finance application with the statement it
// imports. A short hold is waited out, before the write or during the rename; one that lasts fails
// with that reason and keeps the earlier statement, also one that shares writing but not deleting,
// which no longer lets the statement be written over in place.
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
        {"throughout, sharing reading and writing", "read-write", "60000", false, false},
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

#ifndef _WIN32
// The one file in `dir` besides `known`: the temporary file of a write going on.
fs::path TemporaryIn(const fs::path& dir, const std::vector<std::string>& known)
{
    for (const std::string& name : FilesIn(dir)) {
        if (std::find(known.begin(), known.end(), name) == known.end())
            return dir / name;
    }
    return {};
}

std::string AccessControlList(const fs::path& file, const fs::path& capture)
{
    const std::string command = "getfacl --omit-header --numeric " + ShellQuote(file.string()) + " > " +
                                ShellQuote(capture.string()) + " 2>/dev/null";
    return std::system(command.c_str()) == 0 ? ReadFile(capture) : std::string("(getfacl failed)");
}
#endif

// The temporary file of a statement that others may read is private from its first moment: no other
// user can open it and hold on to what comes. It gets the statement's mode only once it is whole. A
// new statement, with no earlier one to take rights from, stays its user's alone.
TEST(AtomicFileTest, TemporaryIsPrivateFromItsFirstMoment)
{
    SKIP_ON_WINDOWS("a new file takes its folder's permissions there");
#ifndef _WIN32
    TempDir dir;
    WriteFile(dir / "t.ofx", kEarlier);
    ASSERT_EQ(chmod((dir / "t.ofx").c_str(), 0644), 0);
    std::optional<mode_t> first;
    AtomicFile file(dir / "t.ofx");
    file.setStepCheck([&](WriteStep step) -> std::error_code {
        struct stat info {};
        if (step == WriteStep::GiveRights && stat(TemporaryIn(dir.path(), {"t.ofx"}).c_str(), &info) == 0)
            first = info.st_mode & 07777;
        return {};
    });
    ASSERT_TRUE(file.open()) << file.error().message();
    std::fputs(kNew.c_str(), file.file());
    ASSERT_TRUE(file.commit()) << file.error().message();

    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, 0600u);
    struct stat info {};
    ASSERT_EQ(stat((dir / "t.ofx").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    const mode_t mask = umask(022);
    EXPECT_EQ(WriteThrough(dir / "new.ofx", kNew), std::error_code());
    umask(mask);
    ASSERT_EQ(stat((dir / "new.ofx").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
#endif
}

// In a folder that another user may write, that user can swap the temporary file for a link to one
// of the writer's own files before it gets its rights. The rights are given through the open file,
// never by name: the linked file keeps its owner, mode, access control list and attributes.
TEST(AtomicFileTest, TemporarySwappedForALinkChangesNothingOfTheLinkedFile)
{
    SKIP_ON_WINDOWS("a new file takes its folder's permissions there");
#ifndef _WIN32
    TempDir dir;
    TempDir capture;
    WriteFile(dir / "t.ofx", kEarlier);
    ASSERT_EQ(chmod((dir / "t.ofx").c_str(), 0664), 0);
    const bool acl =
        std::system(("setfacl -m u:65534:rw " + ShellQuote((dir / "t.ofx").string()) + " 2>/dev/null").c_str()) == 0;
    setxattr((dir / "t.ofx").c_str(), "user.zumbrel", "statement", 9, 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown((dir / "t.ofx").c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    }
    const fs::path own = capture / "own.conf";
    WriteFile(own, "private\n");
    ASSERT_EQ(chmod(own.c_str(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(stat(own.c_str(), &before), 0);
    const std::string listBefore = AccessControlList(own, capture / "acl");

    bool swapped = false;
    AtomicFile file(dir / "t.ofx");
    file.setStepCheck([&](WriteStep step) -> std::error_code {
        if (step == WriteStep::GiveRights) {
            const fs::path temporary = TemporaryIn(dir.path(), {"t.ofx"});
            fs::rename(temporary, capture / "taken");
            fs::create_symlink(own, temporary);
            swapped = true;
        }
        return {};
    });
    ASSERT_TRUE(file.open()) << file.error().message();
    std::fputs(kNew.c_str(), file.file());
    file.commit();

    ASSERT_TRUE(swapped);
    struct stat after {};
    ASSERT_EQ(stat(own.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(ReadFile(own), "private\n");
    if (acl) {
        EXPECT_EQ(AccessControlList(own, capture / "acl"), listBefore);
    }
    char value[16] = {};
    EXPECT_LT(getxattr(own.c_str(), "user.zumbrel", value, sizeof value), 0) << "the statement's attribute came along";
    // The file that was swapped away got them: the statement's rights went where they were meant to.
    struct stat taken {};
    ASSERT_EQ(stat((capture / "taken").c_str(), &taken), 0);
    EXPECT_EQ(taken.st_mode & 07777, 0664u);
#endif
}

// The temporary file is synced before it takes the statement's place, and the folder after, so that
// a power loss brings back neither an empty statement nor the earlier one.
TEST(AtomicFileTest, FolderIsSyncedAfterTheRename)
{
    SKIP_ON_WINDOWS("the rename is written through there, and fsync is POSIX's");
#ifndef _WIN32
    TempDir dir;
    fs::create_directory(dir / "folder");
    WriteFile(dir / "folder" / "t.ofx", kEarlier);
    std::vector<SyncedFile> synced;
    // The rename, as a mark among the syncs.
    const SyncedFile rename{0, 0, false};
    AtomicFile file(dir / "folder" / "t.ofx");
    file.setStepCheck([&](WriteStep step) -> std::error_code {
        if (step == WriteStep::Replace)
            synced.push_back(rename);
        return {};
    });
    ASSERT_TRUE(file.open()) << file.error().message();
    std::fputs(kNew.c_str(), file.file());
    g_synced = &synced;
    const bool written = file.commit();
    g_synced = nullptr;
    ASSERT_TRUE(written) << file.error().message();

    struct stat statement {};
    struct stat folder {};
    ASSERT_EQ(stat((dir / "folder" / "t.ofx").c_str(), &statement), 0);
    ASSERT_EQ(stat((dir / "folder").c_str(), &folder), 0);
    const std::vector<SyncedFile> expected{
        {statement.st_dev, statement.st_ino, false}, rename, {folder.st_dev, folder.st_ino, true}};
    EXPECT_EQ(synced, expected);
    EXPECT_TRUE(file.folderSynced());
#endif
}

// A folder the user may write but not read (a drop folder, 0733) cannot be opened to be synced: the
// statement is written all the same, and the write says that its folder was not synced.
TEST(AtomicFileTest, FolderThatCannotBeSyncedIsSaid)
{
    SKIP_ON_WINDOWS("the rename is written through there");
#ifndef _WIN32
    if (!PermissionsHoldHere())
        return;
    TempDir dir;
    fs::create_directory(dir / "drop");
    WriteFile(dir / "drop" / "t.ofx", kEarlier);
    fs::permissions(dir / "drop", fs::perms::owner_write | fs::perms::owner_exec, fs::perm_options::replace);
    AtomicFile file(dir / "drop" / "t.ofx");
    ASSERT_TRUE(file.open()) << file.error().message();
    std::fputs(kNew.c_str(), file.file());

    EXPECT_TRUE(file.commit()) << file.error().message();

    EXPECT_FALSE(file.folderSynced());
    fs::permissions(dir / "drop", fs::perms::owner_all);
    EXPECT_EQ(ReadFile(dir / "drop" / "t.ofx"), kNew);
    EXPECT_EQ(FilesIn(dir / "drop"), std::vector<std::string>{"t.ofx"});
#endif
}

// A file system that holds no modes (FAT or exFAT, through FUSE too) answers a mode given to a file
// with ENOSYS, EOPNOTSUPP or EPERM: the statement is written without it, as cp writes a copy. Any
// other failure keeps the earlier statement.
TEST(AtomicFileTest, RightsTheFileSystemCannotHoldAreGoneWithout)
{
    SKIP_ON_WINDOWS("a new file takes its folder's permissions there");
#ifndef _WIN32
    const struct {
        int error;
        bool written;
    } cases[] = {{ENOSYS, true}, {EOPNOTSUPP, true}, {EPERM, true}, {EIO, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        TempDir dir;
        WriteFile(dir / "t.ofx", kEarlier);
        g_fchmodError = c.error;
        const std::error_code error = WriteThrough(dir / "t.ofx", kNew);
        g_fchmodError = 0;

        EXPECT_EQ(error, c.written ? std::error_code() : std::make_error_code(std::errc::io_error)) << error.message();
        EXPECT_EQ(ReadFile(dir / "t.ofx"), c.written ? kNew : kEarlier);
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"t.ofx"});
    }
#endif
}

// A program that watches the folder for finished files (inotify's close-after-write, as
// `inotifywait -e close_write` shows it) sees one: the statement, whole, in its place. The new file
// takes the statement's name before its writer closes it (it is held until then), and the earlier
// statement is never opened for writing, so nothing is seen "finished" under another name or with
// the earlier content.
TEST(AtomicFileTest, FolderWatcherSeesOneFinishedStatement)
{
    SKIP_ON_WINDOWS("the watch is Linux's inotify");
#ifndef _WIN32
    TempDir dir;
    WriteFile(dir / "t.ofx", kEarlier);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);

    EXPECT_EQ(WriteThrough(dir / "t.ofx", kNew), std::error_code());

    std::vector<std::pair<std::uint32_t, std::string>> events;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            events.emplace_back(event->mask, event->len > 0 ? std::string(event->name) : std::string());
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    const std::vector<std::pair<std::uint32_t, std::string>> expected{{IN_MOVED_TO, "t.ofx"}, {IN_CLOSE_WRITE, "t.ofx"}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(ReadFile(dir / "t.ofx"), kNew);
#endif
}

} // namespace
