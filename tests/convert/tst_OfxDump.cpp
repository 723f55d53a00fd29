// The statement as a real OFX reader sees it: libofx's ofxdump, the parser inside GnuCash and
// KMyMoney, must read every value back.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "ConvertStatement.h"
#include "TestSupport.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Turns CSV text into an OFX statement in a temporary directory, has ofxdump parse it and compares
// the printed values with those put in. Each test goes through convert, which writes the CSV, runs
// the conversion and hands back the exit status and text as a Dump; Values then picks the text
// apart by label. The status is asserted before any value is compared, because the output of a
// failed run proves nothing. Where ofxdump cannot run, SetUp skips the test before any of this
// happens.
struct Dump {
    // Stays -1 when no process was started, so the tests' check for 0 fails instead of going on
    // with an empty dump.
    int status = -1;
    std::string output;
};

// On Windows the body uses nothing of `file`, hence the maybe_unused, and returns the default
// Dump.
Dump RunOfxDump([[maybe_unused]] const fs::path& file)
{
    Dump dump;
#ifndef _WIN32
    // The quotes keep a path with spaces in one argument. 2>&1 brings in what ofxdump writes to
    // stderr, so the tests' search for "ERROR" covers it too.
    const std::string command = "ofxdump '" + file.string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return dump;
    char buffer[4096];
    // fread does not terminate the buffer, so exactly the n bytes read are appended; 0 ends the
    // loop.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        dump.output.append(buffer, n);
    // This is the wait status, not the bare exit code, but 0 still means a normal exit with code
    // 0.
    dump.status = pclose(pipe);
#endif
    return dump;
}

// All values following "label: " in the dump, in order.
std::vector<std::string> Values(const std::string& dump, const std::string& label)
{
    std::vector<std::string> values;
    // The label becomes part of the pattern, so a caller must escape regex characters in it, as
    // the memo label does with its parentheses. multiline lets ^ and $ match at every line of the
    // dump, not just at its two ends.
    const std::regex line("^\\s*" + label + "\\s*: (.*)$", std::regex::multiline);
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), line); it != std::sregex_iterator(); ++it)
        values.push_back((*it)[1]);
    return values;
}

class OfxDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_ON_WINDOWS("libofx's ofxdump is a Linux program; the statements' bytes are compared with the "
                        "Linux build's in the converter's tests");
        // `command -v` only looks the program up and does not run it.
        if (std::system("command -v ofxdump >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ofxdump (Debian package ofx) is not installed";
    }

    Dump convert(const std::string& csv, const std::string& account)
    {
        WriteFile(m_dir / "in.csv", csv);
        RecordingHost host;
        ConvertStatement(m_dir / "in.csv", m_dir / "Zumbrel.ofx", ConvParam{account}, host);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(host.errors.empty());
        return RunOfxDump(m_dir / "Zumbrel.ofx");
    }

    TempDir m_dir;
};

TEST_F(OfxDumpTest, ReaderRecoversEveryValue)
{
    const Dump dump = convert(CsvFile({
                                  DataLine("2024-06-01", "1234", "振込 ヤマダ タロウ", "", "20,000", "120000"),
                                  DataLine("2024-06-02", "1235", "ＡＴＭ引出し", "1500", "", "118500"),
                                  DataLine("2024-06-03", "1236", "Ｂ&Ｂ <CAFE> & BAR", "800", "", "117700"),
                                  DataLine("2024-06-30", "1237", "普通預金利息", "", "3", "117703"),
                              }),
                              "12&34<5>");
    ASSERT_EQ(dump.status, 0) << dump.output;
    EXPECT_EQ(dump.output.find("ERROR"), std::string::npos) << dump.output;

    for (const std::string& account : Values(dump.output, "Account ID"))
        EXPECT_EQ(account, "0033 001 12&34<5>");
    // Withdrawals come back negative and deposits positive, with the comma of "20,000" gone.
    EXPECT_EQ(Values(dump.output, "Total money amount"),
              (std::vector<std::string>{"20000.00", "-1500.00", "-800.00", "3.00"}));
    // The id is the date followed by the sequence number padded to seven digits: 20240601 and 1234
    // give 202406010001234.
    EXPECT_EQ(Values(dump.output, "Financial institution's ID for this transaction"),
              (std::vector<std::string>{"202406010001234", "202406020001235", "202406030001236", "202406300001237"}));
    EXPECT_EQ(Values(dump.output, "Name of payee or transaction description"),
              (std::vector<std::string>{"振込 ヤマダ タロウ", "ＡＴＭ引出し", "Ｂ&Ｂ <CAFE> & BAR", "普通預金利息"}));
    // The balance is the one on the last line, 117703.
    EXPECT_EQ(Values(dump.output, "Ledger balance"), std::vector<std::string>{"117703.00"});
}

std::string Repeated(std::string_view text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// The reader keeps NAME in 96 bytes and MEMO in 390: a description of more than 32 characters must
// come back whole from the memo, with whole characters in the name, and a short one without a memo.
TEST_F(OfxDumpTest, LongDescriptionsComeBackWholeInTheMemo)
{
    // Three ways past 32 characters: 33 kanji are 99 bytes, 130 katakana are exactly 390, and 20
    // pairs are 40 characters but only 80 bytes, so the last is long by characters alone.
    const std::string kanji = Repeated("振", 33);
    const std::string kana = Repeated("ｱ", 130);
    const std::string entities = Repeated("Ｂ&", 20);
    const Dump dump = convert(CsvFile({
                                  DataLine("2024-06-01", "1", kanji, "", "1", "1"),
                                  DataLine("2024-06-02", "2", kana, "", "1", "2"),
                                  DataLine("2024-06-03", "3", entities, "", "1", "3"),
                                  DataLine("2024-06-04", "4", Repeated("ア", 32), "", "1", "4"),
                              }),
                              "1");
    ASSERT_EQ(dump.status, 0) << dump.output;
    EXPECT_EQ(dump.output.find("ERROR"), std::string::npos) << dump.output;
    EXPECT_EQ(Values(dump.output, "Name of payee or transaction description"),
              (std::vector<std::string>{Repeated("振", 32), Repeated("ｱ", 32), Repeated("Ｂ&", 16), Repeated("ア", 32)}));
    // Three memos for four transactions: the fourth description has exactly 32 characters and gets
    // none.
    EXPECT_EQ(Values(dump.output, "Extra transaction information \\(memo\\)"),
              (std::vector<std::string>{kanji, kana, entities}));
    EXPECT_EQ(Values(dump.output, "Financial institution's ID for this transaction"),
              (std::vector<std::string>{"202406010000001", "202406020000002", "202406030000003", "202406040000004"}));
}

TEST_F(OfxDumpTest, BundledSampleReadsCleanly)
{
    const Dump dump = convert(ReadFile(ZUMBREL_SAMPLE), "1234567");
    ASSERT_EQ(dump.status, 0) << dump.output;
    EXPECT_EQ(dump.output.find("ERROR"), std::string::npos) << dump.output;
    EXPECT_EQ(Values(dump.output, "Financial institution's ID for this transaction").size(), 11u);
}

} // namespace
