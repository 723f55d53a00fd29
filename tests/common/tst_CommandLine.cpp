// Which argument the window converts at start, and that file names reach it byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace fs = std::filesystem;

namespace {

TEST(CommandLineTest, ExactlyOneNonEmptyArgumentIsTheFile)
{
    struct Case {
        const char* what;
        std::vector<fs::path> arguments;
        fs::path expected;
    };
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
    const std::string shiftJis = "/tmp/\x82\xa0 \x96\xbe\x8d\xd7.csv";
    const char* argv[] = {"zumbrel", shiftJis.c_str(), nullptr};

    const std::vector<fs::path> arguments = ArgumentsFromArgv(2, argv);

    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(arguments[0].native(), shiftJis);
    EXPECT_EQ(CommandLineFile(arguments).native(), shiftJis);
}
#endif

} // namespace
