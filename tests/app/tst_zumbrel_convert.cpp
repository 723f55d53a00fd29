// The headless converter as a script sees it: arguments, exit status, standard output and error.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <functional>

#ifndef _WIN32
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "TestSupport.h"
#include "Utf8Path.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class ZumbrelConvertTest : public ::testing::Test {
protected:
    // Runs the converter with `args`; `stdoutTo` replaces the captured standard output, and
    // `stdinFrom` names what standard input reads (nothing by default).
    RunResult run(const std::vector<std::string>& args, const std::string& stdoutTo = "",
                  const std::string& stdinFrom = "")
    {
        RunResult result;
        result.status = RunProgram(ProgramToRun(ZUMBREL_CONVERT), args,
                                   stdoutTo.empty() ? m_dir / "stdout" : PathFromUtf8(stdoutTo), m_dir / "stderr",
                                   PathFromUtf8(stdinFrom));
        if (stdoutTo.empty())
            result.out = ReadFile(m_dir / "stdout");
        result.err = ReadFile(m_dir / "stderr");
        return result;
    }

    // Writes an input file; returns its name as the converter is given it.
    std::string csv(const std::string& bytes, const std::string& name = "in.csv")
    {
        WriteFile(m_dir / name, bytes);
        return Utf8FromPath(m_dir / name);
    }

    static std::string Valid()
    {
        return CsvFile({DataLine("2024-06-01", "1", "振込 テスト", "", "1000", "6000"),
                        DataLine("2024-06-02", "2", "ＡＴＭ", "500", "", "5500")});
    }

    TempDir m_dir;
};

TEST_F(ZumbrelConvertTest, UsageErrorsExitWithTwo)
{
    const std::string in = csv(Valid());
    const std::vector<std::vector<std::string>> cases = {
        {},   {"-", "-"},     {"--bogus", in},   {in, "--account"}, {in, "-o"},
        {""}, {"-o", "", in}, {"--output=", in}, {"-", in, "-"}, {in, ""}, {"--new-only", in},
        {"--new-only", "-o", "-", in},
    };
    const auto before = FilesIn(m_dir.path());
    for (const auto& args : cases) {
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        // The line that matters, then where the help is; not the whole help after it.
        EXPECT_EQ(r.err.rfind("zumbrel-convert: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\nTry 'zumbrel-convert --help' for more information."), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_EQ(r.out, "");
    }
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), {"stderr", "stdout"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(m_dir.path()), expected) << "a usage error writes nothing";
}

// Help has two names; after "--" every argument is the CSV file's name, however it begins: a name
// that no file has is then a file that cannot be opened, never help or an option.
TEST_F(ZumbrelConvertTest, HelpAndVersion)
{
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err; // what standard error holds; empty: nothing, and the usage is on standard output
    } cases[] = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"--", "-h"}, 1, "zumbrel-convert: -h: CSVファイルを開けません"},
        {{"--", "--account"}, 1, "zumbrel-convert: --account: CSVファイルを開けません"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << r.err;
        if (c.err.empty()) {
            EXPECT_EQ(r.out.rfind("Usage: zumbrel-convert", 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        }
    }
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("zumbrel-convert ", 0), 0u);
}

TEST_F(ZumbrelConvertTest, StandardOutputAndFileGetTheSameStatement)
{
    const std::string in = csv(Valid());
    const RunResult toStdout = run({"--account", "7654321", in});
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.err, "");
    EXPECT_NE(toStdout.out.find("<ACCTID>7654321<ACCTTYPE>"), std::string::npos);

    const RunResult toFile = run({"--account=7654321", "-o", Utf8FromPath(m_dir / "out.ofx"), in});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadFile(m_dir / "out.ofx"), toStdout.out);

    const RunResult dash = run({"--account", "7654321", "-o", "-", in});
    EXPECT_EQ(dash.out, toStdout.out);

    const RunResult noAccount = run({in});
    EXPECT_NE(noAccount.out.find("<ACCTID><ACCTTYPE>"), std::string::npos);
}

TEST_F(ZumbrelConvertTest, ConversionFailuresExitWithOneAndTheMessage)
{
    const std::string out = Utf8FromPath(m_dir / "out.ofx");
    WriteFile(out, "earlier");
    struct {
        std::vector<std::string> args;
        std::string expectedStart;
    } cases[] = {
        {{"-o", out, Utf8FromPath(m_dir / "missing.csv")},
         "zumbrel-convert: " + Utf8FromPath(m_dir / "missing.csv") + ": CSVファイルを開けません"},
        {{"-o", out, csv("", "empty.csv")},
         "zumbrel-convert: " + Utf8FromPath(m_dir / "empty.csv") + ":1: ファイル形式が不正です"},
        {{"-o", out, csv(Valid() + "\"2024\",\"06\"\r\n", "bad.csv")},
         "zumbrel-convert: " + Utf8FromPath(m_dir / "bad.csv") + ":4: ファイル形式が不正です"},
        // A download broken off inside the last balance: "550" of "5500" is no closing balance.
        {{"-o", out, csv(Valid().substr(0, Valid().size() - 4), "cut.csv")},
         "zumbrel-convert: " + Utf8FromPath(m_dir / "cut.csv") +
             ":3: ファイル形式が不正です (the line ends inside a quoted field)"},
        {{"-o", out, csv(CsvFile({}), "header.csv")},
         "zumbrel-convert: " + Utf8FromPath(m_dir / "header.csv") + ": 取引データがありません"},
        {{"-o", Utf8FromPath(m_dir / "no" / "out.ofx"), csv(Valid())},
         "zumbrel-convert: " + Utf8FromPath(m_dir / "no" / "out.ofx") + ": OFXファイルを開けません"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err.rfind(c.expectedStart, 0), 0u) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(out), "earlier");
    }
}

// A folder given as the history, by name or as standard input, opens on Linux and fails at the first
// read: the line gives the system's own reason for that, not a text of ours that says it opened.
TEST_F(ZumbrelConvertTest, FolderAsTheHistoryGivesTheSystemsReason)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows a folder does not open as a file at all: that is the open's reason";
#else
    const std::string folder = Utf8FromPath(m_dir.path());
    for (const auto& [args, stdinFrom, name] : std::vector<std::tuple<std::vector<std::string>, std::string, std::string>>{
             {{folder}, "", folder}, {{"-"}, folder, "(standard input)"}}) {
        const RunResult r = run(args, "", stdinFrom);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "zumbrel-convert: " + name + ": CSVファイルを開けません (Is a directory)\n");
    }
#endif
}

TEST_F(ZumbrelConvertTest, DashReadsStandardInputLikeAFile)
{
    const std::string in = csv(Valid());
    const RunResult fromFile = run({"--account", "7654321", in});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    const RunResult fromStdin = run({"--account", "7654321", "-"}, "", in);
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.err, "");
    EXPECT_EQ(fromStdin.out, fromFile.out);
    const RunResult afterOptionsEnd = run({"--account", "7654321", "--", "-"}, "", in);
    EXPECT_EQ(afterOptionsEnd.out, fromFile.out);

    const std::string out = Utf8FromPath(m_dir / "out.ofx");
    WriteFile(out, "earlier");
    struct Failure {
        const char* what;
        std::string stdinFrom; // empty: nothing
        std::string expectedStart;
    };
    std::vector<Failure> failures = {
        {"refused", csv(Valid() + "\"2024\",\"06\"\r\n", "bad.csv"),
         "zumbrel-convert: (standard input):4: ファイル形式が不正です (the line has 2 fields"},
        {"empty", "", "zumbrel-convert: (standard input):1: ファイル形式が不正です"},
    };
#ifndef _WIN32 // Windows cannot open a folder as a program's standard input
    failures.push_back(
        {"unreadable", m_dir.path().string(), "zumbrel-convert: (standard input): CSVファイルを開けません"});
#endif
    for (const auto& c : failures) {
        SCOPED_TRACE(c.what);
        const RunResult r = run({"-o", out, "-"}, "", c.stdinFrom);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err.rfind(c.expectedStart, 0), 0u) << r.err;
        EXPECT_EQ(ReadFile(out), "earlier");
    }
}

TEST_F(ZumbrelConvertTest, FullDiskIsAFailure)
{
    SKIP_ON_WINDOWS("there is no device that is always full");
    const RunResult r = run({"-o", "/dev/full", csv(Valid())});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("zumbrel-convert: /dev/full: OFXファイルに書き込めません", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(ZumbrelConvertTest, FullStandardOutputIsAFailure)
{
    SKIP_ON_WINDOWS("there is no device that is always full");
    const RunResult r = run({csv(Valid())}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("OFXファイルに書き込めません"), std::string::npos) << r.err;
}

TEST_F(ZumbrelConvertTest, DeviceOutputIsWrittenInPlaceNotReplaced)
{
#ifdef _WIN32
    const RunResult r = run({"-o", "NUL", csv(Valid())});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesIn(m_dir.path()), (std::vector<std::string>{"in.csv", "stderr", "stdout"}));
#else
    const RunResult r = run({"-o", "/dev/null", csv(Valid())});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
#endif
}

#ifndef _WIN32
// Runs `script` with bash in `dir`, with CONVERT naming the converter and IN the input; a failing
// command in a pipe fails the script. Its standard error goes to the file `err`.
int RunScript(const fs::path& dir, const std::string& script, const fs::path& in, const fs::path& err)
{
    const std::string whole = "set -o pipefail; cd " + ShellQuote(dir.string()) +
                              " || exit 99; CONVERT=" + ShellQuote(ZUMBREL_CONVERT) +
                              "; IN=" + ShellQuote(in.string()) + "; " + script;
    const int raw = std::system(("bash -c " + ShellQuote(whole) + " 2>" + ShellQuote(err.string())).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
#endif

// What a shell may hand over as the output, besides a file: a pipe, a process substitution, standard
// output itself (also appending to a file), one of its descriptors, a named pipe, a link to standard
// output. Each is written as it is, never replaced by a new file; appending appends.
TEST_F(ZumbrelConvertTest, PipesAndDescriptorsAreWrittenAsGiven)
{
    SKIP_ON_WINDOWS("the cases are a POSIX shell's: /dev/stdout, /dev/fd, process substitution, named pipes");
#ifndef _WIN32
    const std::string in = csv(Valid());
    const std::string statement = run({in}).out;
    ASSERT_EQ(statement.rfind("OFXHEADER:100", 0), 0u);
    struct {
        const char* what;
        std::string script; // leaves what was written in the file "out"
        std::string expected;
    } cases[] = {
        {"standard output into a pipe", "$CONVERT -o /dev/stdout \"$IN\" | cat > out", statement},
        {"a process substitution", "$CONVERT -o >(cat > out) \"$IN\" && wait $!", statement},
        {"standard output into a file", "echo earlier > out; $CONVERT -o /dev/stdout \"$IN\" > out", statement},
        {"standard output appending to a file, twice",
         "echo earlier > out; $CONVERT -o /dev/stdout \"$IN\" >> out && $CONVERT -o /dev/stdout \"$IN\" >> out",
         "earlier\n" + statement + statement},
        {"a descriptor of the shell's", "echo earlier > out; $CONVERT -o /dev/fd/3 \"$IN\" 3>> out",
         "earlier\n" + statement},
        // The same open file as the shell's: what the shell writes next follows the statement.
        {"standard output between the shell's own writes",
         "{ echo HEAD; $CONVERT -o /dev/stdout \"$IN\"; echo TAIL; } > out", "HEAD\n" + statement + "TAIL\n"},
        {"standard error between the shell's own writes",
         "{ echo HEAD >&2; $CONVERT -o /dev/stderr \"$IN\"; echo TAIL >&2; } 2> out", "HEAD\n" + statement + "TAIL\n"},
        {"a descriptor by its /proc name between the shell's own writes",
         "{ echo HEAD >&3; $CONVERT -o /proc/self/fd/3 \"$IN\"; echo TAIL >&3; } 3> out",
         "HEAD\n" + statement + "TAIL\n"},
        {"a named pipe", "mkfifo fifo; cat fifo > out & $CONVERT -o fifo \"$IN\" && wait $!", statement},
        {"a link to standard output", "ln -s /dev/stdout link.ofx; $CONVERT -o link.ofx \"$IN\" | cat > out",
         statement},
        // A file named through the process's folders is a file: replaced, never appended to.
        {"a file in the current folder by its /proc name", "echo earlier > out; $CONVERT -o /proc/self/cwd/out \"$IN\"",
         statement},
        {"a file by the process's root", "echo earlier > out; $CONVERT -o \"/proc/self/root$PWD/out\" \"$IN\"",
         statement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        EXPECT_EQ(RunScript(dir.path(), c.script, in, m_dir / "stderr"), 0) << ReadFile(m_dir / "stderr");
        EXPECT_EQ(ReadFile(m_dir / "stderr"), "");
        EXPECT_TRUE(ReadFile(dir / "out") == c.expected) << ReadFile(dir / "out");
        for (const std::string& name : FilesIn(dir.path()))
            EXPECT_FALSE(name.ends_with(".tmp")) << "a temporary file was left: " << name;
    }
#endif
}

// A statement that is a mount point, which no rename can replace: the conversion is refused before
// anything is written, saying why; the earlier statement, the file mounted there and the one under it,
// stay byte for byte, and no temporary file is left.
TEST_F(ZumbrelConvertTest, MountPointIsRefusedAndKept)
{
    SKIP_ON_WINDOWS("a file cannot be a mount point");
#ifndef _WIN32
    const std::string in = csv(Valid());
    TempDir dir;
    fs::create_directory(dir / "folder");
    WriteFile(dir / "folder" / "t.ofx", kEarlier);
    WriteFile(dir / "mounted.ofx", "the mounted statement\n");
    // In a mount namespace of its own, in a user namespace where the user needs one: the mount ends
    // with the script.
    const std::string script =
        "unshare --user --map-root-user --mount bash -c 'mount --bind mounted.ofx folder/t.ofx && touch mounted && "
        "{ \"$0\" -o folder/t.ofx \"$1\"; status=$?; ls -A folder > listing; exit $status; }' \"$CONVERT\" \"$IN\"";
    const int status = RunScript(dir.path(), script, in, m_dir / "stderr");
    if (!fs::exists(dir / "mounted"))
        GTEST_SKIP() << "no mount namespace can be made here: " << ReadFile(m_dir / "stderr");
    EXPECT_EQ(status, 1);
    EXPECT_NE(ReadFile(m_dir / "stderr")
                  .find("t.ofx: OFXファイルを開けません (the file is a mount point, which cannot be replaced)"),
              std::string::npos)
        << ReadFile(m_dir / "stderr");
    EXPECT_EQ(ReadFile(dir / "mounted.ofx"), "the mounted statement\n");
    EXPECT_EQ(ReadFile(dir / "folder" / "t.ofx"), kEarlier) << "the file under the mount point stays";
    EXPECT_EQ(ReadFile(dir / "listing"), "t.ofx\n") << "no temporary file is left";
#endif
}

// What the converter may not write is refused before anything is written, with the reason: the bank's
// history itself, by its name, another name of it or as standard input; standard input named as the
// output; a descriptor open only for reading, or not open. The history and the earlier file stay
// byte for byte, and nothing is left beside them.
TEST_F(ZumbrelConvertTest, RefusedBeforeAnythingIsWritten)
{
    SKIP_ON_WINDOWS("the cases are a POSIX shell's: hard links, /dev/stdin, /dev/fd");
#ifndef _WIN32
    const std::string in = csv(Valid());
    const struct {
        const char* what;
        const char* script;
        const char* message; // after "zumbrel-convert: "
    } cases[] = {
        {"the history as its own statement", "$CONVERT -o h.csv h.csv", "h.csv: OFXファイルを開けません (it is the file being converted)"},
        {"another name of the history", "ln h.csv h.ofx && $CONVERT -o h.ofx h.csv",
         "h.ofx: OFXファイルを開けません (it is the file being converted)"},
        {"the history read from standard input", "$CONVERT -o h.csv - < h.csv",
         "h.csv: OFXファイルを開けません (it is the file being converted)"},
        {"the second of two histories", "cp h.csv h.ofx && $CONVERT -o h.ofx h.csv h.ofx",
         "h.ofx: OFXファイルを開けません (it is the file being converted)"},
        {"standard input by name", "$CONVERT -o /dev/stdin h.csv < f",
         "/dev/stdin: OFXファイルを開けません (standard input cannot be written to)"},
        {"a descriptor open for reading", "$CONVERT -o /dev/fd/3 h.csv 3< f",
         "/dev/fd/3: OFXファイルを開けません (the descriptor is open only for reading)"},
        {"a descriptor not open", "$CONVERT -o /proc/self/fd/7 h.csv",
         "/proc/self/fd/7: OFXファイルを開けません (Bad file descriptor)"},
        // The system opens the file that the shell's descriptor holds, which has no name any more;
        // the link's text names another file, which is not replaced.
        {"a link to a deleted file by the shell's descriptor",
         "exec 3> gone; rm gone; echo other > 'gone (deleted)'; ln -s /proc/$$/fd/3 out.ofx && "
         "$CONVERT -o out.ofx h.csv",
         "out.ofx: OFXファイルを開けません (No such file or directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::copy_file(PathFromUtf8(in), dir / "h.csv");
        WriteFile(dir / "f", "earlier\n");

        EXPECT_EQ(RunScript(dir.path(), c.script, in, m_dir / "stderr"), 1);

        EXPECT_EQ(ReadFile(m_dir / "stderr"), std::string("zumbrel-convert: ") + c.message + "\n");
        EXPECT_TRUE(ReadFile(dir / "h.csv") == Valid());
        EXPECT_EQ(ReadFile(dir / "f"), "earlier\n");
        std::vector<std::string> files = FilesIn(dir.path());
        std::erase(files, "out.ofx");
        if (std::erase(files, "gone (deleted)") != 0) {
            EXPECT_EQ(ReadFile(dir / "gone (deleted)"), "other\n");
        }
        if (std::erase(files, "h.ofx") != 0) {
            EXPECT_TRUE(ReadFile(dir / "h.ofx") == Valid());
        }
        EXPECT_EQ(files, (std::vector<std::string>{"f", "h.csv"}));
    }
#endif
}

// A folder deeper than the system takes in one path (PATH_MAX), reached from the current one: a
// statement there named through a link replaces the file the link leads to, and one named through a
// dangling link is created where it leads; each link stays, and nothing else is left.
TEST_F(ZumbrelConvertTest, LinksInAVeryDeepFolder)
{
    SKIP_ON_WINDOWS("the case is PATH_MAX of POSIX systems");
#ifndef _WIN32
    const std::string in = csv(Valid());
    const std::string statement = run({in}).out;
    TempDir dir;
    // Seventeen folders of 250 characters: 4,267 characters below dir.
    const std::string intoDeep =
        "d=$(printf 'd%.0s' $(seq 250)) && for i in $(seq 17); do mkdir -p \"$d\" && cd \"$d\" || exit 1; done; ";
    const std::string script = intoDeep +
                               "echo earlier > real.ofx && ln -s real.ofx link.ofx && ln -s new.ofx dangling.ofx && "
                               "$CONVERT -o link.ofx \"$IN\" && $CONVERT -o dangling.ofx \"$IN\" && ls -A > \"$top/listing\"; "
                               "cat real.ofx > \"$top/real\"; cat new.ofx > \"$top/new\"";
    EXPECT_EQ(RunScript(dir.path(), "top=$PWD; " + script, in, m_dir / "stderr"), 0) << ReadFile(m_dir / "stderr");
    EXPECT_EQ(ReadFile(m_dir / "stderr"), "");
    EXPECT_EQ(ReadFile(dir / "listing"), "dangling.ofx\nlink.ofx\nnew.ofx\nreal.ofx\n");
    EXPECT_TRUE(ReadFile(dir / "real") == statement);
    EXPECT_TRUE(ReadFile(dir / "new") == statement);
    // Removed by a tool that does not need the whole path in one call.
    ASSERT_EQ(std::system(("rm -rf " + ShellQuote((dir / "").string()) + "d*").c_str()), 0);
#endif
}

// A folder the user may write but not read (a drop folder) cannot be synced after the rename: the
// statement is written, and one warning says that it may not survive a power cut.
TEST_F(ZumbrelConvertTest, FolderThatCannotBeSyncedIsOneWarning)
{
    SKIP_ON_WINDOWS("the rename is written through there");
#ifndef _WIN32
    if (!PermissionsHoldHere({ZUMBREL_CONVERT}))
        return;
    const std::string in = csv(Valid());
    const std::string statement = run({in}).out;
    const fs::path drop = m_dir / "drop";
    fs::create_directory(drop);
    WriteFile(drop / "t.ofx", kEarlier);
    fs::permissions(drop, fs::perms::owner_write | fs::perms::owner_exec, fs::perm_options::replace);

    const RunResult r = run({"-o", (drop / "t.ofx").string(), in});
    fs::permissions(drop, fs::perms::owner_all);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "zumbrel-convert: " + (drop / "t.ofx").string() +
                         ": warning: its folder could not be synced: the statement may not survive a power cut\n");
    EXPECT_TRUE(ReadFile(drop / "t.ofx") == statement);
    EXPECT_EQ(FilesIn(drop), std::vector<std::string>{"t.ofx"});
#endif
}

// A UNIX socket cannot be opened as a file: the converter says so and writes nothing else.
TEST_F(ZumbrelConvertTest, SocketIsRefused)
{
    SKIP_ON_WINDOWS("the case is a UNIX socket");
#ifndef _WIN32
    TempDir dir;
    const fs::path socketPath = dir / "sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.native().size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size() + 1);
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);

    const RunResult r = run({"-o", socketPath.string(), csv(Valid())});
    close(listening);

    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sock: OFXファイルを開けません (No such device or address)"), std::string::npos) << r.err;
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"sock"});
#endif
}

// Another user's statement that this user may write, in a shared folder, sticky or not: a new file of
// this user's could not be that user's, so the conversion is refused before anything is written,
// saying why; the statement stays byte for byte, its owner's, with its rights, and no temporary file
// is left, nor was one ever there for its owner to read.
TEST_F(ZumbrelConvertTest, AnotherUsersStatementInASharedFolderIsRefused)
{
    SKIP_ON_WINDOWS("there are no sticky folders");
#ifndef _WIN32
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to let other users than the one who converts own the statement; a root run "
                        "shows it";
    if (SetprivProgram().empty())
        GTEST_SKIP() << "setpriv (util-linux) is missing to convert as an unprivileged user";
    const struct {
        const char* what;
        uid_t owner;
        fs::perms folder;
    } cases[] = {
        {"in a sticky folder, the statement of the folder's owner", 0, fs::perms::all | fs::perms::sticky_bit},
        {"in a sticky folder, the statement of a third user", 1, fs::perms::all | fs::perms::sticky_bit},
        {"in a folder open to all, the statement of a third user", 1, fs::perms::all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir shared{TempDir::ForUnprivilegedUser{}};
        fs::create_directory(shared / "sticky");
        fs::permissions(shared / "sticky", c.folder);
        WriteFile(shared / "sticky" / "t.ofx", kEarlier);
        ASSERT_EQ(chown((shared / "sticky" / "t.ofx").c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod((shared / "sticky" / "t.ofx").c_str(), 0666), 0);
        WriteFile(shared / "in.csv", Valid());

        // The build tree may lie where that user cannot enter: the user runs a copy.
        const fs::path convert = CopyForUnprivilegedUser(ZUMBREL_CONVERT, shared);
        const int status = RunProgram(
            SetprivProgram(),
            AsUnprivilegedUser(convert, {"-o", (shared / "sticky" / "t.ofx").string(), (shared / "in.csv").string()}),
            m_dir / "stdout", m_dir / "stderr");

        EXPECT_EQ(status, 1);
        EXPECT_NE(ReadFile(m_dir / "stderr").find("t.ofx: OFXファイルを開けません (the file belongs to another user)"),
                  std::string::npos)
            << ReadFile(m_dir / "stderr");
        EXPECT_EQ(ReadFile(shared / "sticky" / "t.ofx"), kEarlier);
        EXPECT_EQ(FilesIn(shared / "sticky"), std::vector<std::string>{"t.ofx"});
        struct stat info {};
        ASSERT_EQ(stat((shared / "sticky" / "t.ofx").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, c.owner) << "the statement still belongs to its owner";
        EXPECT_EQ(info.st_mode & 07777, 0666u);
    }
#endif
}

TEST_F(ZumbrelConvertTest, ReadOnlyOutputIsRefusedAndKept)
{
    if (!PermissionsHoldHere({ZUMBREL_CONVERT}))
        return;
    const fs::path out = m_dir / "out.ofx";
    WriteFile(out, "earlier");
    fs::permissions(out, fs::perms::owner_read);
    const RunResult r = run({"-o", Utf8FromPath(out), csv(Valid())});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("OFXファイルを開けません"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(out), "earlier");
}

} // namespace

namespace {

TEST_F(ZumbrelConvertTest, RefusalNamesTheLineAndTheReason)
{
    const std::string good = DataLine("2024-06-01", "1", "a", "", "1", "1");
    struct {
        std::string badLine;
        std::string reason;
    } cases[] = {
        {CsvLine({"2024", "06", "01", "1", "2", "3", "4", "x", "", "5"}), "fewer than eleven"},
        {CsvLine({"2024", "06", "01", "1", "2", "3", "4", std::string("x\0y", 3), "", "5", "6"}), "NUL byte"},
        {CsvLine({"2024", "06", "01", "1", "2", "3", "4", "x", "", "99999999999999999999", "6"}), "out of range"},
        {"\"2024\",06,\"01\",\"1\",\"2\",\"3\",\"4\",\"x\",\"\",\"5\",\"6\"", "not in quotes"},
        {good.substr(0, 31) + "\x1A", "fewer than eleven, as a Ctrl-Z byte cuts the line short"},
    };
    for (const auto& c : cases) {
        const std::string in = csv(CsvFile({good}) + c.badLine + "\r\n");
        const RunResult r = run({in});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("zumbrel-convert: " + in + ":3: ファイル形式が不正です (", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

// More warnings of one kind than are listed: the first 20 are listed, one line counts the rest under
// their own kind, and --strict counts them all.
TEST_F(ZumbrelConvertTest, WarningsBeyondTheListedAreCountedUnderTheirKind)
{
    constexpr int kWarnings = 23;
    const auto date = [](int day) { return "2024-06-" + std::string(day < 10 ? "0" : "") + std::to_string(day); };
    struct {
        const char* what;
        std::function<std::string(int)> line; // line i of kWarnings + 1
        std::string listed;                   // what each listed warning says
        std::string more;
    } cases[] = {
        {"balance gaps", [&](int i) { return DataLine(date(1 + i), std::to_string(i + 1), "a", "", "100", "1000"); },
         ": warning: the balance 1000 is not", ": warning: 3 more balance gaps not listed"},
        {"duplicate ids", [&](int i) { return DataLine(date(1), "7", "a", "", "100", std::to_string(1000 + 100 * i)); },
         ": warning: the date 2024/06/01 and sequence number 7 are the same",
         ": warning: 3 more duplicate transaction ids not listed"},
        {"dates going backwards",
         [&](int i) {
             return DataLine(date(kWarnings + 1 - i), std::to_string(i + 1), "a", "", "100",
                             std::to_string(1000 + 100 * i));
         },
         "is before the date of the line above", ": warning: 3 more dates going backwards not listed"},
        {"dates that are no dates",
         [&](int i) {
             return DataLine(i == 0 ? "2024-06-30" : "2024-06-31", std::to_string(i + 1), "a", "", "100",
                             std::to_string(1000 + 100 * i));
         },
         "is no date; the statement has it as it is", ": warning: 3 more dates that are no dates not listed"},
        {"amounts without digits",
         [&](int i) { return DataLine(date(1 + i), std::to_string(i + 1), "a", "", i == 0 ? "1" : "abc", "0"); },
         ": warning: the amount holds text but no digit", ": warning: 3 more amounts without digits not listed"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        for (int i = 0; i <= kWarnings; ++i)
            lines.push_back(c.line(i));
        const std::string in = csv(CsvFile(lines));

        const RunResult plain = run({in});
        EXPECT_EQ(plain.status, 0) << c.what;
        std::size_t listed = 0;
        for (std::size_t at = plain.err.find(c.listed); at != std::string::npos; at = plain.err.find(c.listed, at + 1))
            ++listed;
        EXPECT_EQ(listed, 20u) << c.what << ":\n" << plain.err;
        EXPECT_NE(plain.err.find("zumbrel-convert: " + in + c.more), std::string::npos) << plain.err;
        EXPECT_EQ(plain.err.find(" more "), plain.err.rfind(" more ")) << "one line counts the rest:\n" << plain.err;

        const RunResult strict = run({"--strict", in});
        EXPECT_EQ(strict.status, 1) << c.what;
        EXPECT_NE(strict.err.find("zumbrel-convert: " + in + ": conversion stopped by 23 warnings, as --strict asks"),
                  std::string::npos)
            << strict.err;
    }
}

TEST_F(ZumbrelConvertTest, IntegrityWarningsKeepTheStatementAndStrictRefusesIt)
{
    const std::string clean = CsvFile(
        {DataLine("2024-06-01", "1", "a", "", "100", "1100"), DataLine("2024-06-02", "2", "b", "50", "", "1050")});
    struct {
        const char* what;
        std::vector<std::string> lines;
        std::string warning;
    } cases[] = {
        {"balance gap",
         {DataLine("2024-06-01", "1", "a", "", "100", "1100"), DataLine("2024-06-03", "3", "c", "50", "", "900")},
         ":3: warning: the balance 900 is not 1050, the previous balance 1100 less the amount paid out 50"},
        {"duplicate id",
         {DataLine("2024-06-01", "7", "a", "", "100", "1100"), DataLine("2024-06-01", "7", "b", "", "100", "1200")},
         ":3: warning: the date 2024/06/01 and sequence number 7 are the same as on line 2, so the transaction id "
         "(FITID) 202406010000007 repeats"},
        {"date backwards",
         {DataLine("2024-06-02", "1", "a", "", "100", "1100"), DataLine("2024-06-01", "2", "b", "", "100", "1200")},
         ":3: warning: the date 2024/06/01 10:20:30 is before the date of the line above (2024/06/02 10:20:30)"},
    };
    const RunResult cleanRun = run({csv(clean)});
    EXPECT_EQ(cleanRun.status, 0);
    EXPECT_EQ(cleanRun.err, "");

    for (const auto& c : cases) {
        const std::string in = csv(CsvFile(c.lines));
        const RunResult plain = run({"-o", Utf8FromPath(m_dir / "out.ofx"), in});
        EXPECT_EQ(plain.status, 0) << c.what;
        EXPECT_NE(plain.err.find("zumbrel-convert: " + in + c.warning), std::string::npos) << plain.err;
        const RunResult reference = run({in});
        EXPECT_EQ(ReadFile(m_dir / "out.ofx"), reference.out) << "warnings change no byte of the statement";

        fs::remove(m_dir / "strict.ofx");
        const RunResult strict = run({"--strict", "-o", Utf8FromPath(m_dir / "strict.ofx"), in});
        EXPECT_EQ(strict.status, 1) << c.what;
        // Its own line, which names --strict; a sound file is never called broken.
        EXPECT_NE(strict.err.find("zumbrel-convert: " + in + ": conversion stopped by 1 warning, as --strict asks"),
                  std::string::npos)
            << strict.err;
        EXPECT_EQ(strict.err.find("ファイル形式が不正です"), std::string::npos) << strict.err;
        EXPECT_FALSE(fs::exists(m_dir / "strict.ofx"));
    }
}

// Standard error's text without the carriage returns that a Windows console's text mode adds.
std::string Plain(std::string text)
{
    std::erase(text, '\r');
    return text;
}

// Six days of one account, each balance following from the one before.
std::vector<std::string> SixDays()
{
    std::vector<std::string> lines;
    for (int day = 1; day <= 6; ++day) {
        const std::string date = "2024-06-0" + std::to_string(day);
        lines.push_back(DataLine(date, std::to_string(day), "振込 テスト" + std::to_string(day), "", "100",
                                 std::to_string(1000 + 100 * day)));
    }
    return lines;
}

std::vector<std::string> Days(const std::vector<std::string>& all, int first, int last)
{
    return {all.begin() + (first - 1), all.begin() + last};
}

// Downloads of overlapping periods, in any order, from files and standard input, make the statement
// that one download of the whole period makes, byte for byte.
TEST_F(ZumbrelConvertTest, SeveralDownloadsMakeTheStatementOfTheWholePeriod)
{
    const std::vector<std::string> days = SixDays();
    const RunResult whole = run({"--account", "42", csv(CsvFile(days), "whole.csv")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string first = csv(CsvFile(Days(days, 1, 4)), "first.csv");
    const std::string second = csv(CsvFile(Days(days, 3, 6)), "second.csv");
    const std::string last = csv(CsvFile(Days(days, 6, 6)), "last.csv");
    const struct {
        std::vector<std::string> args;
        std::string stdinFrom;
    } cases[] = {
        {{first, second}, ""},
        {{second, first}, ""},
        {{last, first, second}, ""},
        {{first, "-"}, second},
        {{first, second, second}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--account", "42"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult merged = run(args, "", c.stdinFrom);
        EXPECT_EQ(merged.status, 0) << ::testing::PrintToString(c.args) << merged.err;
        EXPECT_EQ(merged.err, "") << ::testing::PrintToString(c.args);
        EXPECT_TRUE(merged.out == whole.out) << ::testing::PrintToString(c.args) << ":\n" << merged.out;
    }
}

// Rows of several files go in the bank's order, the date and time first, then the sequence number,
// whatever order the files and their rows came in.
TEST_F(ZumbrelConvertTest, SeveralDownloadsAreOrderedByDateTimeAndSequenceNumber)
{
    const std::string a = csv(CsvFile({DataLine("2024-06-02", "5", "a", "", "100", "1300", "09:00:00"),
                                       DataLine("2024-06-01", "9", "b", "", "100", "1100", "12:00:00")}),
                              "a.csv");
    const std::string b = csv(CsvFile({DataLine("2024-06-01", "3", "c", "", "100", "1200", "13:00:00"),
                                       DataLine("2024-06-02", "4", "d", "", "100", "1400", "09:00:00")}),
                              "b.csv");
    const RunResult r = run({a, b});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> ids;
    for (std::size_t at = r.out.find("<FITID>"); at != std::string::npos; at = r.out.find("<FITID>", at + 1))
        ids.push_back(r.out.substr(at + 7, r.out.find('\n', at) - at - 7));
    EXPECT_EQ(ids, (std::vector<std::string>{"202406010000009", "202406010000003", "202406020000004",
                                             "202406020000005"}));
    EXPECT_NE(r.out.find("<BALAMT>1300\n"), std::string::npos) << "the last in the bank's order closes";
}

TEST_F(ZumbrelConvertTest, ATransactionTwoFilesGiveDifferentlyIsRefusedNamingBothFilesAndLines)
{
    const std::vector<std::string> days = SixDays();
    const std::string a = csv(CsvFile(Days(days, 1, 3)), "a.csv");
    // The same kind, amount and balance: only the description tells the two rows apart.
    const std::string b =
        csv(CsvFile({days[3], DataLine("2024-06-03", "3", "振込 別の摘要", "", "100", "1300")}), "b.csv");
    const std::string out = Utf8FromPath(m_dir / "out.ofx");
    WriteFile(m_dir / "out.ofx", kEarlier);
    const RunResult r = run({"-o", out, a, b});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Plain(r.err), "zumbrel-convert: " + b + ":3: ファイル形式が不正です (the date 2024/06/03 and sequence number 3 are in " +
                         a + " too, on line 4, with other fields)\n");
    EXPECT_EQ(ReadFile(m_dir / "out.ofx"), kEarlier);

    // A failure to read names the file it is in, as for one file.
    const RunResult missing = run({a, Utf8FromPath(m_dir / "missing.csv")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("zumbrel-convert: " + Utf8FromPath(m_dir / "missing.csv") + ": CSVファイルを開けません", 0),
              0u)
        << missing.err;
}

TEST_F(ZumbrelConvertTest, ABalanceThatDoesNotFollowBetweenTwoFilesNamesBothFilesAndDates)
{
    const std::vector<std::string> days = SixDays();
    const std::string may = csv(CsvFile(Days(days, 1, 2)), "may.csv");
    const std::string june = csv(CsvFile(Days(days, 5, 6)), "june.csv");
    const RunResult r = run({june, may});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Plain(r.err), "zumbrel-convert: " + june +
                         ":2: warning: the balance 1500 on 2024/06/05 is not 1300, the balance 1200 on 2024/06/02 (" +
                         may +
                         ", line 3) plus the amount paid in 100; transactions between the two files may be missing: "
                         "download that period again\n");
    const RunResult strict = run({"--strict", june, may});
    EXPECT_EQ(strict.status, 1);
}

// The statement that -o names is what the user imported last: the new one continues it in silence,
// or says what is missing since, or how many transactions it held already. Anything else at -o is
// no earlier statement.
TEST_F(ZumbrelConvertTest, TheEarlierStatementSaysWhatIsMissingSinceOrHeldAlready)
{
    const std::vector<std::string> days = SixDays();
    const std::string out = Utf8FromPath(m_dir / "out.ofx");
    const auto statementOf = [&](const std::vector<std::string>& lines, const std::string& account) {
        const RunResult r = run({"--account", account, csv(CsvFile(lines), "ref.csv")});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string earlier = statementOf(Days(days, 1, 3), "42");
    const struct {
        const char* what;
        std::string before; // what out.ofx holds
        std::vector<std::string> args;
        std::vector<std::string> lines;
        std::string err; // after "zumbrel-convert: new.csv"
        std::vector<std::string> written;
    } cases[] = {
        {"continues", earlier, {"--account", "42"}, Days(days, 4, 6), "", Days(days, 4, 6)},
        {"gap", earlier, {"--account", "42"}, Days(days, 5, 6),
         ":2: warning: the statement begins on 2024/06/05 from the balance 1400, but the earlier statement it "
         "replaces ended on 2024/06/03 with the balance 1300; transactions between them are missing: download "
         "that period\n",
         Days(days, 5, 6)},
        {"overlap", earlier, {"--account", "42"}, Days(days, 2, 5),
         ":2: warning: 2 transactions, up to 2024/06/03, were in the earlier statement already; GnuCash and KMyMoney "
         "recognise them by their id and skip them, HomeBank does not and imports them again\n",
         Days(days, 2, 5)},
        {"overlap of one", earlier, {"--account", "42"}, Days(days, 3, 4),
         ":2: warning: 1 transaction, up to 2024/06/03, was in the earlier statement already; GnuCash and KMyMoney "
         "recognise it by its id and skip it, HomeBank does not and imports it again\n",
         Days(days, 3, 4)},
        {"overlap, strict", earlier, {"--account", "42", "--strict"}, Days(days, 3, 4),
         ":2: warning: 1 transaction, up to 2024/06/03, was in the earlier statement already; GnuCash and KMyMoney "
         "recognise it by its id and skip it, HomeBank does not and imports it again\n",
         Days(days, 3, 4)},
        {"gap, strict", earlier, {"--account", "42", "--strict"}, Days(days, 5, 6),
         ":2: warning: the statement begins on 2024/06/05 from the balance 1400, but the earlier statement it "
         "replaces ended on 2024/06/03 with the balance 1300; transactions between them are missing: download "
         "that period\n",
         Days(days, 5, 6)},
        {"new only", earlier, {"--account", "42", "--new-only"}, Days(days, 2, 5), "", Days(days, 4, 5)},
        {"new only after a gap", earlier, {"--account", "42", "--new-only"}, Days(days, 5, 6),
         ":2: warning: the statement begins on 2024/06/05 from the balance 1400, but the earlier statement it "
         "replaces ended on 2024/06/03 with the balance 1300; transactions between them are missing: download "
         "that period\n",
         Days(days, 5, 6)},
        {"another account", earlier, {"--account", "43"}, Days(days, 5, 6), "", Days(days, 5, 6)},
        {"new only, another account", earlier, {"--account", "43", "--new-only"}, Days(days, 2, 5), "",
         Days(days, 2, 5)},
        {"an older period", statementOf(Days(days, 4, 6), "42"), {"--account", "42"}, Days(days, 1, 2), "",
         Days(days, 1, 2)},
        {"not a statement of this program", "OFXHEADER:100\n" + earlier.substr(14, 300), {"--account", "42"},
         Days(days, 5, 6), "", Days(days, 5, 6)},
        {"cut short", earlier.substr(0, earlier.size() - 1), {"--account", "42"}, Days(days, 5, 6), "",
         Days(days, 5, 6)},
    };
    for (const auto& c : cases) {
        WriteFile(m_dir / "out.ofx", c.before);
        std::vector<std::string> args = c.args;
        const std::string in = csv(CsvFile(c.lines), "new.csv");
        args.insert(args.end(), {"-o", out, in});
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(Plain(r.err), c.err.empty() ? "" : "zumbrel-convert: " + in + c.err) << c.what;
        EXPECT_TRUE(ReadFile(m_dir / "out.ofx") == statementOf(c.written, args[1])) << c.what;
    }

    // With nothing new, the earlier statement stays as it was.
    WriteFile(m_dir / "out.ofx", earlier);
    const std::string in = csv(CsvFile(Days(days, 1, 3)), "new.csv");
    const RunResult r = run({"--account", "42", "--new-only", "-o", out, in});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Plain(r.err), "zumbrel-convert: " + out +
                         ": 取引データがありません (no transaction after the earlier statement's last one, of "
                         "2024/06/03; it stays as it was)\n");
    EXPECT_TRUE(ReadFile(m_dir / "out.ofx") == earlier);
}

} // namespace

namespace {

// The statements the converter writes for two fixtures, kept as files: every build, on every system
// and whichever system built it, must write exactly these bytes, under any file name a user may
// give, Japanese with blanks included. The second fixture holds the bytes code page 932 leaves
// undefined, NEC and IBM extensions and the user-defined area.
TEST_F(ZumbrelConvertTest, KnownStatementsByteForByteUnderJapaneseNames)
{
    struct {
        std::string csv;
        std::string ofx;
    } cases[] = {
        {ZUMBREL_SAMPLE, ZUMBREL_TEST_DATA "/statements/sample.ofx"},
        {ZUMBREL_TEST_DATA "/statements/undefined-bytes.csv", ZUMBREL_TEST_DATA "/statements/undefined-bytes.ofx"},
    };
    const fs::path folder = m_dir.path() / PathFromUtf8("明細 フォルダ ①");
    fs::create_directory(folder);
    const fs::path in = folder / PathFromUtf8("入出金明細 2024年6月.csv");
    const fs::path out = folder / PathFromUtf8("取引 明細.ofx");
    for (const auto& c : cases) {
        const std::string expected = ReadFile(c.ofx);
        WriteFile(in, ReadFile(c.csv));
        WriteFile(out, "earlier");

        const RunResult toFile = run({"--account", "1234567", "-o", Utf8FromPath(out), Utf8FromPath(in)});
        EXPECT_EQ(toFile.status, 0) << toFile.err;
        EXPECT_EQ(toFile.err, "");
        EXPECT_TRUE(ReadFile(out) == expected) << c.csv << ": the statement differs from " << c.ofx;

        const RunResult toStdout = run({"--account", "1234567", Utf8FromPath(in)});
        EXPECT_EQ(toStdout.status, 0) << toStdout.err;
        EXPECT_TRUE(toStdout.out == expected) << c.csv << ": standard output differs from " << c.ofx;
        EXPECT_EQ(FilesIn(folder),
                  (std::vector<std::string>{Utf8FromPath(in.filename()), Utf8FromPath(out.filename())}));
    }

    // A name in a message reads as it was given.
    const std::string missing = Utf8FromPath(folder / PathFromUtf8("ない ファイル.csv"));
    const RunResult r = run({missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("zumbrel-convert: " + missing + ": CSVファイルを開けません", 0), 0u) << r.err;
}

} // namespace

#ifdef _WIN32
#include <windows.h>

#include "platform/WideText.h"

namespace {

// A message on a console set to code page 932 reads as Japanese: it goes to the console as UTF-16,
// not as UTF-8 bytes that the code page would turn into other characters. The test gets a console of
// its own, runs the converter in it and reads the characters back from the screen.
TEST_F(ZumbrelConvertTest, ConsoleShowsJapaneseMessagesWhateverItsCodePage)
{
    FreeConsole();
    AllocConsole();
    struct ConsoleRelease {
        ~ConsoleRelease() { FreeConsole(); }
    } release;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) {
        // Wine has a console only where it has a display; scripts/test-windows.sh gives it one.
        if (std::getenv("ZUMBREL_REQUIRE_CONSOLE") != nullptr)
            FAIL() << "no console could be made (error " << GetLastError() << ")";
        GTEST_SKIP() << "no console can be made here (Wine needs a display for one)";
    }
    SetConsoleOutputCP(932);
    SetConsoleCP(932);
    const COORD origin{0, 0};
    DWORD cleared = 0;
    FillConsoleOutputCharacterW(screen, L' ', 80 * 25, origin, &cleared);
    SetConsoleCursorPosition(screen, origin);

    const std::string in = csv("", "empty.csv");
    std::wstring commandLine =
        L"\"" + std::filesystem::path(ZUMBREL_CONVERT).wstring() + L"\" \"" + WideFromUtf8(in) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = screen;
    startup.hStdError = screen;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(status, 1u);

    std::wstring cells(80 * 25, L'\0');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), origin, &read);
    CloseHandle(screen);
    cells.resize(read);
    // A full-width character may fill two cells; each is read once or twice depending on the console.
    std::wstring text;
    for (const wchar_t c : cells) {
        if (text.empty() || c != text.back() || c < 0x3000)
            text.push_back(c);
    }
    EXPECT_NE(text.find(WideFromUtf8("ファイル形式が不正です")), std::wstring::npos) << Utf8FromWide(text);
}

} // namespace
#else
namespace {

TEST_F(ZumbrelConvertTest, ConsoleShowsJapaneseMessagesWhateverItsCodePage)
{
    GTEST_SKIP() << "a Windows console; a terminal here takes the UTF-8 bytes as they are";
}

} // namespace
#endif
