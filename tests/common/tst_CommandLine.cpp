// Which argument the window converts at start, and that file names reach it byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    const char* what;
    const char* commandLine;
    // The program name comes first when there is one; an empty command line gives an empty list,
    // not a list with one empty string.
    Args expected;
};

// In the control-character row the blank after \x1f also ends the hex escape: without it the
// compiler would read the b of b.csv as a further hex digit.
const SplitCase kSplitCases[] = {
    {"program only", "Zumbrel.exe", {"Zumbrel.exe"}},
    {"quoted program path with blanks",
     "\"C:\\Program Files\\Zumbrel\\Zumbrel.exe\"",
     {"C:\\Program Files\\Zumbrel\\Zumbrel.exe"}},
    {"one quoted path with blanks, as Explorer passes it",
     "Zumbrel.exe \"C:\\My Files\\履歴 1.csv\"",
     {"Zumbrel.exe", "C:\\My Files\\履歴 1.csv"}},
    {"an unquoted path with a blank is two arguments",
     "Zumbrel.exe C:\\My Files\\a.csv",
     {"Zumbrel.exe", "C:\\My", "Files\\a.csv"}},
    {"tabs and other control characters separate",
     "Zumbrel.exe\ta.csv\x01\x1f b.csv",
     {"Zumbrel.exe", "a.csv", "b.csv"}},
    {"runs of blanks and trailing blanks", "  Zumbrel.exe    a.csv   ", {"Zumbrel.exe", "a.csv"}},
    {"an empty pair of quotes is no argument", "Zumbrel.exe \"\" a.csv \"\"", {"Zumbrel.exe", "a.csv"}},
    {"quotes inside an argument are dropped",
     "Zumbrel.exe C:\\\"My Files\"\\a.csv",
     {"Zumbrel.exe", "C:\\My Files\\a.csv"}},
    {"a backslash before a quote is an ordinary character",
     "Zumbrel.exe \"C:\\dir\\\" b.csv",
     {"Zumbrel.exe", "C:\\dir\\", "b.csv"}},
    {"an unclosed quote runs to the end", "Zumbrel.exe \"C:\\a b.csv", {"Zumbrel.exe", "C:\\a b.csv"}},
    {"empty command line", "", {}},
};

TEST(CommandLineTest, SplitsAsTheProgramAlwaysHas)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SplitCommandLine(c.commandLine), c.expected);
    }
}

TEST(CommandLineTest, AnUnquotedPathWithABlankIsNoFile)
{
    // Drops the program name, since CommandLineFile takes only what follows it. The command line
    // must not be empty: it would split into nothing, and begin() + 1 would pass the end.
    auto fileOf = [](const char* commandLine) {
        const Args all = SplitCommandLine(commandLine);
        return CommandLineFile(std::vector<fs::path>(all.begin() + 1, all.end()));
    };
    // The blank leaves two non-empty arguments, C:\My and Files\a.csv, so the result is the empty
    // path; the two halves are not joined again.
    EXPECT_EQ(fileOf("Zumbrel.exe C:\\My Files\\a.csv"), fs::path());
    EXPECT_EQ(fileOf("Zumbrel.exe \"C:\\My Files\\a.csv\""), fs::path("C:\\My Files\\a.csv"));
}

TEST(CommandLineTest, ExactlyOneNonEmptyArgumentIsTheFile)
{
    struct Case {
        const char* what;
        std::vector<fs::path> arguments;
        fs::path expected;
    };
    // Empty arguments are left out of the count, wherever they stand: {"a.csv", "", ""} counts as
    // one. None and two or more both give the empty path, so a caller cannot tell them apart by
    // the result.
    const Case cases[] = {
        {"none", {}, {}},
        {"one", {"a.csv"}, "a.csv"},
        {"two", {"a.csv", "b.csv"}, {}},
        {"one empty", {""}, {}},
        {"an empty one and a file", {"", "a.csv"}, "a.csv"},
        {"a file and empty ones", {"a.csv", "", ""}, "a.csv"},
        {"a name with a blank", {"bank statement.csv"}, "bank statement.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CommandLineFile(c.arguments), c.expected);
    }
}

#ifndef _WIN32
// "あ.csv" in Shift-JIS is no valid UTF-8: any decoding on the way would lose it.
TEST(CommandLineTest, ArgumentsKeepTheirBytes)
{
    // The byte 0x82 cannot begin a UTF-8 character. The blank shows that an argv element is not
    // split again.
    const std::string shiftJis = "/tmp/\x82\xa0 \x96\xbe\x8d\xd7.csv";
    const char* argv[] = {"zumbrel", shiftJis.c_str(), nullptr};

    const std::vector<fs::path> arguments = ArgumentsFromArgv(2, argv);

    // One, not two: argv[0] is left out. ASSERT stops here on a wrong count, before arguments[0]
    // is read.
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(arguments[0].native(), shiftJis);
    EXPECT_EQ(CommandLineFile(arguments).native(), shiftJis);
}
#endif

} // namespace
