// The headless converter as a script sees it: arguments, exit status, standard output and error.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <sys/wait.h>

#include "TestSupport.h"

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
                  const std::string& stdinFrom = "/dev/null")
    {
        std::string command = ShellQuote(ZUMBREL_CONVERT);
        for (const std::string& arg : args)
            command += " " + ShellQuote(arg);
        command += " <" + ShellQuote(stdinFrom);
        command += " >" + ShellQuote(stdoutTo.empty() ? (m_dir / "stdout").string() : stdoutTo);
        command += " 2>" + ShellQuote((m_dir / "stderr").string());
        RunResult result;
        const int raw = std::system(command.c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        if (stdoutTo.empty())
            result.out = ReadFile(m_dir / "stdout");
        result.err = ReadFile(m_dir / "stderr");
        return result;
    }

    fs::path csv(const std::string& bytes, const std::string& name = "in.csv")
    {
        WriteFile(m_dir / name, bytes);
        return m_dir / name;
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
        {},   {in, in},       {"--bogus", in},   {in, "--account"}, {in, "-o"},
        {""}, {"-o", "", in}, {"--output=", in}, {"-", in},
    };
    const auto before = FilesIn(m_dir.path());
    for (const auto& args : cases) {
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Usage: zumbrel-convert"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), {"stderr", "stdout"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(m_dir.path()), expected) << "a usage error writes nothing";
}

TEST_F(ZumbrelConvertTest, HelpAndVersion)
{
    const RunResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: zumbrel-convert"), std::string::npos);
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

    const RunResult toFile = run({"--account=7654321", "-o", (m_dir / "out.ofx").string(), in});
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
    const std::string out = (m_dir / "out.ofx").string();
    WriteFile(out, "earlier");
    struct {
        std::vector<std::string> args;
        std::string expectedStart;
    } cases[] = {
        {{"-o", out, (m_dir / "missing.csv").string()},
         "zumbrel-convert: " + (m_dir / "missing.csv").string() + ": CSVファイルを開けません"},
        {{"-o", out, csv("", "empty.csv")},
         "zumbrel-convert: " + (m_dir / "empty.csv").string() + ":1: ファイル形式が不正です"},
        {{"-o", out, csv(Valid() + "\"2024\",\"06\"\r\n", "bad.csv")},
         "zumbrel-convert: " + (m_dir / "bad.csv").string() + ":4: ファイル形式が不正です"},
        {{"-o", out, csv(CsvFile({}), "header.csv")},
         "zumbrel-convert: " + (m_dir / "header.csv").string() + ": 取引データがありません"},
        {{"-o", "/dev/full", csv(Valid())}, "zumbrel-convert: /dev/full: OFXファイルに書き込めません"},
        {{"-o", (m_dir / "no" / "out.ofx").string(), csv(Valid())},
         "zumbrel-convert: " + (m_dir / "no" / "out.ofx").string() + ": OFXファイルを開けません"},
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

    const std::string out = (m_dir / "out.ofx").string();
    WriteFile(out, "earlier");
    struct {
        const char* what;
        std::string stdinFrom;
        std::string expectedStart;
    } failures[] = {
        {"refused", csv(Valid() + "\"2024\",\"06\"\r\n", "bad.csv"),
         "zumbrel-convert: (standard input):4: ファイル形式が不正です (the line has 2 fields"},
        {"empty", "/dev/null", "zumbrel-convert: (standard input):1: ファイル形式が不正です"},
        {"unreadable", m_dir.path().string(), "zumbrel-convert: (standard input): CSVファイルを開けません"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.what);
        const RunResult r = run({"-o", out, "-"}, "", c.stdinFrom);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err.rfind(c.expectedStart, 0), 0u) << r.err;
        EXPECT_EQ(ReadFile(out), "earlier");
    }
}

TEST_F(ZumbrelConvertTest, FullStandardOutputIsAFailure)
{
    const RunResult r = run({csv(Valid())}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("OFXファイルに書き込めません"), std::string::npos) << r.err;
}

TEST_F(ZumbrelConvertTest, DeviceOutputIsWrittenInPlaceNotReplaced)
{
    const RunResult r = run({"-o", "/dev/null", csv(Valid())});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(ZumbrelConvertTest, ReadOnlyOutputIsRefusedAndKept)
{
    if (PermissionsIgnored())
        GTEST_SKIP() << "running as root, which ignores file permissions; run the tests as an ordinary user";
    const fs::path out = m_dir / "out.ofx";
    WriteFile(out, "earlier");
    fs::permissions(out, fs::perms::owner_read);
    const RunResult r = run({"-o", out.string(), csv(Valid())});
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
        {good.substr(0, 30) + "\x1A", "cut short by a Ctrl-Z"},
    };
    for (const auto& c : cases) {
        const fs::path in = csv(CsvFile({good}) + c.badLine + "\r\n");
        const RunResult r = run({in.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("zumbrel-convert: " + in.string() + ":3: ファイル形式が不正です (", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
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
         ":3: warning: the balance 900 is not the previous balance 1100 plus the amount -50"},
        {"duplicate id",
         {DataLine("2024-06-01", "7", "a", "", "100", "1100"), DataLine("2024-06-01", "7", "b", "", "100", "1200")},
         ":3: warning: the transaction id 202406010000007 is the same as on line 2"},
        {"date backwards",
         {DataLine("2024-06-02", "1", "a", "", "100", "1100"), DataLine("2024-06-01", "2", "b", "", "100", "1200")},
         ":3: warning: the date 20240601102030[+9:JST] is before the date of the line above"},
    };
    const RunResult cleanRun = run({csv(clean).string()});
    EXPECT_EQ(cleanRun.status, 0);
    EXPECT_EQ(cleanRun.err, "");

    for (const auto& c : cases) {
        const fs::path in = csv(CsvFile(c.lines));
        const RunResult plain = run({"-o", (m_dir / "out.ofx").string(), in.string()});
        EXPECT_EQ(plain.status, 0) << c.what;
        EXPECT_NE(plain.err.find("zumbrel-convert: " + in.string() + c.warning), std::string::npos) << plain.err;
        const RunResult reference = run({in.string()});
        EXPECT_EQ(ReadFile(m_dir / "out.ofx"), reference.out) << "warnings change no byte of the statement";

        fs::remove(m_dir / "strict.ofx");
        const RunResult strict = run({"--strict", "-o", (m_dir / "strict.ofx").string(), in.string()});
        EXPECT_EQ(strict.status, 1) << c.what;
        EXPECT_NE(strict.err.find("ファイル形式が不正です (1 integrity warning with --strict)"), std::string::npos)
            << strict.err;
        EXPECT_FALSE(fs::exists(m_dir / "strict.ofx"));
    }
}

} // namespace
