// The headless converter as a script sees it: arguments, exit status, standard output and error.
#include <gtest/gtest.h>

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

std::string Quote(const std::string& arg)
{
    std::string quoted = "'";
    for (const char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class ZumbrelConvertTest : public ::testing::Test {
protected:
    // Runs the converter with `args`; `stdoutTo` replaces the captured standard output.
    RunResult run(const std::vector<std::string>& args, const std::string& stdoutTo = "")
    {
        std::string command = Quote(ZUMBREL_CONVERT);
        for (const std::string& arg : args)
            command += " " + Quote(arg);
        command += " >" + Quote(stdoutTo.empty() ? (m_dir / "stdout").string() : stdoutTo);
        command += " 2>" + Quote((m_dir / "stderr").string());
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
        {}, {in, in}, {"--bogus", in}, {in, "--account"}, {in, "-o"}, {""},
    };
    for (const auto& args : cases) {
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Usage: zumbrel-convert"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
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
        {{"-o", out, csv("", "empty.csv")}, "zumbrel-convert: " + (m_dir / "empty.csv").string() + ":1: ファイル形式が不正です"},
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
