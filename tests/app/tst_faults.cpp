// Files that go wrong in the ways real downloads and disks do, through the headless converter: each
// is refused with its message and exit status, leaves no temporary file and keeps the earlier
// statement byte for byte.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "TestSupport.h"
#include "Utf8Path.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

std::string Utf16Le(std::string_view ascii)
{
    std::string out;
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string ValidLines(int count)
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(
            DataLine("2024-06-01", std::to_string(i + 1), "振込 テスト", "", "1000", std::to_string(1000 * (i + 1))));
    return CsvFile(lines);
}

#ifndef _WIN32
// The converter as a shell command, for the cases that need the shell's limits.
std::string ConvertCommand(const fs::path& in, const fs::path& out)
{
    std::string command = ShellQuote(ZUMBREL_CONVERT);
    command.append(" -o ").append(ShellQuote(out.string())).append(" ").append(ShellQuote(in.string()));
    return command;
}
#endif

enum class Where { Input, Output, Nowhere };

struct FaultCase {
    const char* what;
    std::function<std::string()> input;
    std::string message;
    Where where;
    std::string line = {};        // ":LINE" after the input's name
    std::string shellPrefix = {}; // run through bash with this before the command (POSIX only)
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.what;
}

std::vector<FaultCase> FaultCases()
{
    const std::string utf8Header = "\"操作日(年)\",\"操作日(月)\",\"操作日(日)\"\r\n";
    return {
        {"only Ctrl-Z", [] { return std::string("\x1A\x1A\x1A"); }, "ファイル形式が不正です", Where::Input, ":1"},
        {"UTF-8 without byte-order mark", [=] { return utf8Header; }, "ファイル形式が不正です", Where::Input, ":1"},
        {"UTF-8 with byte-order mark", [=] { return "\xEF\xBB\xBF" + utf8Header; }, "ファイル形式が不正です",
         Where::Input, ":1"},
        {"UTF-16 without byte-order mark", [=] { return Utf16Le("\"year\",\"month\"\r\n"); }, "ファイル形式が不正です",
         Where::Input, ":1"},
        {"UTF-16 with byte-order mark", [=] { return "\xFF\xFE" + Utf16Le("\"year\",\"month\"\r\n"); },
         "ファイル形式が不正です", Where::Input, ":1"},
        {"the header followed by binary noise",
         [] {
             std::string noise;
             for (int i = 0; i < 4096; ++i)
                 noise += static_cast<char>((i * 7919 + 13) % 256);
             return CsvFile({}) + noise;
         },
         "ファイル形式が不正です", Where::Input, ":2"},
        {"a line of 100 MB without fields", [] { return CsvFile({std::string(100 << 20, 'x')}); },
         "ファイル形式が不正です", Where::Input, ":2"},
        {"a disk that fills up part way", [] { return ValidLines(3000); }, "OFXファイルに書き込めません", Where::Output,
         "",
         // Files may not grow beyond 64 KiB; the signal that would end the process is ignored, so the
         // write fails as on a full disk.
         "trap '' XFSZ; ulimit -f 64; "},
#ifndef ZUMBREL_SANITIZED // the sanitizers' runtime cannot start within a small address space
        {"running out of memory",
         [] {
             const std::string line = DataLine("2024-06-01", "1", "振込 テスト", "", "1000", "1000") + "\r\n";
             std::string file = CsvFile({});
             for (int i = 0; i < 400000; ++i)
                 file += line;
             return file;
         },
         "メモリが不足しています", Where::Nowhere, "",
         // 40 MB of records do not fit in 30 MB of address space.
         "ulimit -v 30000; "},
#endif
    };
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, RefusedWithItsMessageAndNothingLost)
{
    const FaultCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "in.csv", c.input());
    WriteFile(dir / "out.ofx", kEarlier);
    const auto before = FilesIn(dir.path());
    // The program's output is kept apart: under Wine a finished program's handles may close a moment
    // after it ends, so files it had open could not be removed from `dir` at once.
    TempDir capture;

    if (c.shellPrefix.empty()) {
        EXPECT_EQ(RunProgram(ZUMBREL_CONVERT, {"-o", Utf8FromPath(dir / "out.ofx"), Utf8FromPath(dir / "in.csv")},
                             capture / "stdout", capture / "err"),
                  1);
    } else {
#ifdef _WIN32
        GTEST_SKIP() << "not on Windows: there are no limits on file size or memory to set (" << c.shellPrefix << ")";
#else
        std::string command = c.shellPrefix;
        command.append(ConvertCommand(dir / "in.csv", dir / "out.ofx"))
            .append(" 2>")
            .append(ShellQuote((capture / "err").string()));
        const int raw = std::system(("bash -c " + ShellQuote(command)).c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 1);
#endif
    }

    const std::string err = ReadFile(capture / "err");
    std::string expected = "zumbrel-convert: ";
    if (c.where == Where::Input)
        expected.append(Utf8FromPath(dir / "in.csv")).append(c.line).append(": ");
    else if (c.where == Where::Output)
        expected.append(Utf8FromPath(dir / "out.ofx")).append(": ");
    expected += c.message;
    EXPECT_EQ(err.rfind(expected, 0), 0u) << err;
    EXPECT_EQ(ReadFile(dir / "out.ofx"), kEarlier);
    EXPECT_EQ(FilesIn(dir.path()), before) << "no temporary file may be left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultTest, ::testing::ValuesIn(FaultCases()),
                         [](const auto& info) { return CaseName(info.param.what); });

// A description of 100 MB is still one transaction, read whole: NAME gets its first 32 characters and
// MEMO as much as it holds, and the converter says that the rest is lost.
TEST(FaultTest, HundredMegabyteDescriptionConvertsIntoOneTransaction)
{
    TempDir dir;
    const std::size_t size = std::size_t{100} << 20;
    WriteFile(dir / "in.csv", CsvFile({DataLine("2024-06-01", "1", std::string(size, 'a'), "", "5", "5")}));
    ASSERT_EQ(RunProgram(ZUMBREL_CONVERT, {"-o", Utf8FromPath(dir / "out.ofx"), Utf8FromPath(dir / "in.csv")},
                         dir / "stdout", dir / "stderr"),
              0);
    const std::string ofx = ReadFile(dir / "out.ofx");
    EXPECT_NE(ofx.find("\n<NAME>" + std::string(32, 'a') + "\n<MEMO>" + std::string(255, 'a') + "\n</STMTTRN>\n"),
              std::string::npos);
    EXPECT_NE(ReadFile(dir / "stderr").find(":2: warning: the description is longer than a statement's memo holds"),
              std::string::npos)
        << ReadFile(dir / "stderr");
}

} // namespace
