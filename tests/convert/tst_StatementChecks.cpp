// The integrity checks behind the headless converter's warnings.
#include <gtest/gtest.h>

#include "JNBTransaction.h"
#include "StatementChecks.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

StatementCheckResult Check(const std::vector<std::string>& lines, std::size_t limit = 20)
{
    const std::string file = CsvFile(lines);
    JNBTransaction list;
    MemorySource source(file);
    EXPECT_TRUE(list.Read(source).ok());
    return CheckStatement(list, limit);
}

std::string Line(std::string_view date, int serial, std::string_view paidIn, std::string_view balance)
{
    return DataLine(date, std::to_string(serial), "x", "", paidIn, balance);
}

TEST(StatementChecksTest, EachKindIsFoundOnItsLine)
{
    struct {
        const char* what;
        std::vector<std::string> lines;
        WarningKind kind;
        std::size_t line;
    } cases[] = {
        {"balance gap",
         {Line("2024-06-01", 1, "5", "105"), Line("2024-06-02", 2, "5", "111")},
         WarningKind::BalanceGap,
         3},
        {"balance beyond 64 bits",
         {Line("2024-06-01", 1, "5", "9223372036854775807"), Line("2024-06-02", 2, "5", "-9223372036854775804")},
         WarningKind::BalanceGap,
         3},
        {"duplicate id far apart",
         {Line("2024-06-01", 9, "5", "5"), Line("2024-06-02", 1, "5", "10"), Line("2024-06-03", 2, "5", "15"),
          Line("2024-06-01", 9, "5", "20")},
         WarningKind::DuplicateFitId,
         5},
        {"date backwards",
         {Line("2024-06-02", 1, "5", "5"), Line("2024-06-01", 2, "5", "10")},
         WarningKind::DateBackwards,
         3},
    };
    for (const auto& c : cases) {
        const StatementCheckResult result = Check(c.lines);
        std::size_t ofKind = 0;
        for (const StatementWarning& warning : result.warnings) {
            if (warning.kind == c.kind) {
                ++ofKind;
                EXPECT_EQ(warning.line, c.line) << c.what;
            }
        }
        EXPECT_EQ(ofKind, 1u) << c.what;
    }
}

TEST(StatementChecksTest, CleanStatementHasNoWarning)
{
    EXPECT_EQ(
        Check({Line("2024-06-01", 1, "5", "5"), Line("2024-06-01", 2, "5", "10"), "", Line("2024-06-02", 1, "5", "15")})
            .total(),
        0u);
}

TEST(StatementChecksTest, ListsUpToTheLimitAndCountsTheRest)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 50; ++i)
        lines.push_back(Line("2024-06-01", 7, "1", "1")); // every id the same, every balance off
    const StatementCheckResult result = Check(lines, 5);
    EXPECT_EQ(result.countByKind[static_cast<std::size_t>(WarningKind::DuplicateFitId)], 49u);
    EXPECT_EQ(result.countByKind[static_cast<std::size_t>(WarningKind::BalanceGap)], 49u);
    EXPECT_EQ(result.warnings.size(), 10u);
}

} // namespace
