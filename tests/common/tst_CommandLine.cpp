#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Args = std::vector<std::string>;

namespace {

struct SplitCase {
    const char* what;
    const char* commandLine;
    Args expected;
};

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

} // namespace

TEST(CommandLine, SplitsAsTheProgramAlwaysHas)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SplitCommandLine(c.commandLine), c.expected);
    }
}

TEST(CommandLine, OnlyExactlyOneNonEmptyArgumentNamesAFile)
{
    const struct {
        const char* what;
        Args arguments;
        std::string file;
    } cases[] = {
        {"no argument", {}, ""},
        {"one argument", {"a.csv"}, "a.csv"},
        {"one argument with blanks", {"C:\\My Files\\a.csv"}, "C:\\My Files\\a.csv"},
        {"two arguments", {"a.csv", "b.csv"}, ""},
        {"an empty argument is none", {""}, ""},
        {"empty arguments around one", {"", "a.csv", ""}, "a.csv"},
        {"three arguments", {"a", "b", "c"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CommandLineFile(c.arguments), c.file);
    }
}

TEST(CommandLine, SplitThenCountLeavesAnUnquotedBlankPathUnconverted)
{
    const Args all = SplitCommandLine("Zumbrel.exe C:\\My Files\\a.csv");
    EXPECT_EQ(CommandLineFile(Args(all.begin() + 1, all.end())), "");
    const Args quoted = SplitCommandLine("Zumbrel.exe \"C:\\My Files\\a.csv\"");
    EXPECT_EQ(CommandLineFile(Args(quoted.begin() + 1, quoted.end())), "C:\\My Files\\a.csv");
}
