// The integrity checks behind the headless converter's warnings.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <optional>
#include <string>

#include "JNBTransaction.h"
#include "StatementChecks.h"
#include "TransactionList.h"

namespace {

// One line of a file after its header: a record, or an empty line, which holds none but counts.
using Line = std::optional<Transaction>;
const Line kEmptyLine = std::nullopt;

StatementCheckResult Check(const std::vector<Line>& lines, std::size_t limit = 20)
{
    TransactionList list;
    list.setBank(JNBTransaction().Terms());
    std::size_t number = 1;
    for (const Line& line : lines) {
        ++number;
        if (line) {
            EXPECT_TRUE(list.add(*line, number));
        }
    }
    return CheckStatement(list, limit);
}

// A deposit dated `date` ("2024-06-01") at 10:20:30.
Line Deposit(std::string_view date, std::int64_t serial, std::int64_t paidIn, std::int64_t balance)
{
    const auto field = [&](std::size_t at, std::size_t length) {
        return std::stoi(std::string(date.substr(at, length)));
    };
    return Transaction{
        {field(0, 4), field(5, 2), field(8, 2), 10, 20, 30}, serial, "x", TransactionType::DEP, paidIn, balance};
}

// The balance warning speaks in the file's terms: the column the amount stands in, never negative,
// and the balance the line should have had, also where that lies beyond 64 bits.
TEST(StatementChecksTest, BalanceGapNamesTheColumnAndTheBalanceExpected)
{
    const struct {
        const char* what;
        std::int64_t amount;
        std::int64_t previous;
        std::int64_t balance;
        std::string text;
    } cases[] = {
        {"paid out", -50, 1100, 900,
         "the balance 900 is not 1050, the previous balance 1100 less the amount paid out 50; a line may be missing "
         "or misread"},
        {"paid in", 50, 1100, 1100,
         "the balance 1100 is not 1150, the previous balance 1100 plus the amount paid in 50; a line may be missing "
         "or misread"},
        {"beyond 64 bits", 5, INT64_MAX, 0,
         "the balance 0 is not 9223372036854775812, the previous balance 9223372036854775807 plus the amount paid in "
         "5; a line may be missing or misread"},
        {"below 64 bits", -INT64_MAX, -5, 0,
         "the balance 0 is not -9223372036854775812, the previous balance -5 less the amount paid out "
         "9223372036854775807; a line may be missing or misread"},
    };
    for (const auto& c : cases) {
        Line first = Deposit("2024-06-01", 1, 0, c.previous);
        Line second = Deposit("2024-06-02", 2, c.amount, c.balance);
        const StatementCheckResult result = Check({first, second});
        ASSERT_EQ(result.warnings.size(), 1u) << c.what;
        EXPECT_EQ(result.warnings[0].text, c.text) << c.what;
    }
}

TEST(StatementChecksTest, EachKindIsFoundOnItsLine)
{
    struct {
        const char* what;
        std::vector<Line> lines;
        WarningKind kind;
        std::size_t line;
    } cases[] = {
        {"balance gap",
         {Deposit("2024-06-01", 1, 5, 105), Deposit("2024-06-02", 2, 5, 111)},
         WarningKind::BalanceGap,
         3},
        {"balance beyond 64 bits",
         {Deposit("2024-06-01", 1, 5, INT64_MAX), Deposit("2024-06-02", 2, 5, -9223372036854775804)},
         WarningKind::BalanceGap,
         3},
        {"duplicate id far apart",
         {Deposit("2024-06-01", 9, 5, 5), Deposit("2024-06-02", 1, 5, 10), Deposit("2024-06-03", 2, 5, 15),
          Deposit("2024-06-01", 9, 5, 20)},
         WarningKind::DuplicateFitId,
         5},
        {"date backwards",
         {Deposit("2024-06-02", 1, 5, 5), Deposit("2024-06-01", 2, 5, 10)},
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

// A date and time that names no moment of the calendar is written as it is, and warned of; every
// real one, leap days included, is not.
TEST(StatementChecksTest, DatesThatAreNoDatesAreFound)
{
    const struct {
        Timestamp time;
        bool date;
    } cases[] = {
        {{2024, 6, 1, 10, 20, 30}, true},
        {{2024, 12, 31, 23, 59, 59}, true},
        {{1, 1, 1, 0, 0, 0}, true},
        {{9999, 12, 31, 0, 0, 0}, true},
        {{2024, 2, 29, 0, 0, 0}, true},
        {{2000, 2, 29, 0, 0, 0}, true},
        {{2023, 2, 29, 0, 0, 0}, false},
        {{1900, 2, 29, 0, 0, 0}, false},
        {{2024, 4, 31, 0, 0, 0}, false},
        {{2026, 13, 45, 25, 61, 99}, false},
        {{2024, 0, 1, 0, 0, 0}, false},
        {{2024, 1, 0, 0, 0, 0}, false},
        {{2024, 1, 32, 0, 0, 0}, false},
        {{2024, 1, 1, 24, 0, 0}, false},
        {{2024, 1, 1, 0, 60, 0}, false},
        {{2024, 1, 1, 0, 0, 60}, false},
        {{2024, 1, 1, -1, 0, 0}, false},
        {{0, 1, 1, 0, 0, 0}, false},
        {{10000, 1, 1, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        const Timestamp& t = c.time;
        SCOPED_TRACE(testing::Message() << t.year << "/" << t.month << "/" << t.day << " " << t.hour << ":"
                                        << t.minute << ":" << t.second);
        const StatementCheckResult result = Check({Transaction{t, 1, "x", TransactionType::DEP, 5, 5}});
        ASSERT_EQ(result.total(), c.date ? 0u : 1u);
        if (!c.date) {
            EXPECT_EQ(result.warnings[0].kind, WarningKind::NotADate);
            EXPECT_EQ(result.warnings[0].line, 2u);
        }
    }
    const StatementCheckResult result =
        Check({Transaction{{2026, 13, 45, 25, 61, 99}, 1, "x", TransactionType::DEP, 5, 5}});
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].text, "the date and time 2026/13/45 25:61:99 is no date; the statement has it as it is");
}

// An amount or balance read as 0 from text without a digit is warned of, each on its own.
TEST(StatementChecksTest, FieldsWithoutDigitsAreFound)
{
    Line amount = Deposit("2024-06-01", 1, 0, 0);
    amount->amountWithoutDigits = true;
    Line balance = Deposit("2024-06-02", 2, 0, 0);
    balance->balanceWithoutDigits = true;
    const StatementCheckResult result = Check({Deposit("2024-05-31", 1, 0, 0), amount, balance});
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_EQ(result.warnings[0].kind, WarningKind::NoDigits);
    EXPECT_EQ(result.warnings[0].line, 3u);
    EXPECT_EQ(result.warnings[0].text, "the amount holds text but no digit, and is read as 0");
    EXPECT_EQ(result.warnings[1].kind, WarningKind::NoDigits);
    EXPECT_EQ(result.warnings[1].line, 4u);
    EXPECT_EQ(result.warnings[1].text, "the balance holds text but no digit, and is read as 0");
}

// A description that MEMO cannot hold whole loses its end on import; one that fits it, however long,
// loses nothing.
TEST(StatementChecksTest, DescriptionsPastMemosLimitsAreFound)
{
    const auto repeated = [](std::string_view text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    };
    const std::string names[] = {repeated("ｱ", 130), repeated("ｱ", 131), repeated("a", 255), repeated("a", 256)};
    std::vector<Line> lines;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        Line record = Deposit("2024-06-01", static_cast<std::int64_t>(i + 1), 5, 5 * static_cast<std::int64_t>(i + 1));
        record->name = names[i];
        lines.push_back(record);
    }
    const StatementCheckResult result = Check(lines);
    std::vector<std::size_t> warned;
    for (const StatementWarning& warning : result.warnings) {
        EXPECT_EQ(warning.kind, WarningKind::MemoCut);
        EXPECT_EQ(warning.text, "the description is longer than a statement's memo holds (255 characters or 390 "
                                "bytes); its end is lost");
        warned.push_back(warning.line);
    }
    EXPECT_EQ(warned, (std::vector<std::size_t>{3, 5}));
}

// Two records whose ids are the same text although their fields differ, a field of one being wider
// than usual: the ids still rise field by field from one line to the next, yet importers would take
// one for a duplicate. Alongside, ids of those widths that differ.
TEST(StatementChecksTest, RepeatedIdsOfEveryWidthAreFound)
{
    struct {
        const char* what;
        std::vector<std::string> first, second; // year, month, day, sequence number
        bool repeated;
    } cases[] = {
        {"usual widths, the same fields", {"2024", "06", "01", "1234567"}, {"2024", "06", "01", "1234567"}, true},
        {"three-digit day and month", {"2024", "10", "100", "234567"}, {"2024", "101", "0", "234567"}, true},
        {"five-digit year, eight-digit number", {"2024", "0", "10", "11234567"}, {"20240", "1", "1", "1234567"}, true},
        {"eight-digit number, three-digit month",
         {"2024", "10", "60", "12345678"},
         {"2024", "106", "1", "2345678"},
         true},
        {"negative months", {"2024", "-10", "1", "1234567"}, {"2024", "-1", "0", "11234567"}, true},
        {"negative number, negative day", {"2024", "6", "0", "-10000001"}, {"2024", "60", "-1", "0000001"}, false},
        {"negative numbers", {"2024", "6", "1", "-5"}, {"2024", "6", "1", "-5"}, true},
        {"eight-digit numbers, one apart", {"2024", "6", "1", "12345678"}, {"2024", "6", "1", "12345679"}, false},
        {"three-digit months, one apart", {"2024", "100", "1", "1"}, {"2024", "101", "1", "1"}, false},
        {"huge numbers", {"2024", "6", "1", "9223372036854775807"}, {"2024", "6", "1", "9223372036854775807"}, true},
        {"one id the beginning of the other", {"2024", "6", "1", "1000001"}, {"2024", "6", "1", "10000012"}, false},
        {"the longer id first", {"2024", "6", "1", "10000012"}, {"2024", "6", "1", "1000001"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto line = [](const std::vector<std::string>& id, std::int64_t balance) {
            return Transaction{{std::stoi(id[0]), std::stoi(id[1]), std::stoi(id[2]), 10, 20, 30},
                               std::stoll(id[3]),
                               "x",
                               TransactionType::DEP,
                               5,
                               balance};
        };
        const StatementCheckResult result = Check({line(c.first, 5), line(c.second, 10)});
        // Most of these dates are no dates, which is a warning of its own.
        EXPECT_EQ(result.countByKind[static_cast<std::size_t>(WarningKind::DuplicateFitId)], c.repeated ? 1u : 0u);
        for (const StatementWarning& warning : result.warnings) {
            if (warning.kind == WarningKind::DuplicateFitId) {
                EXPECT_EQ(warning.line, 3u);
            }
        }
    }
}

// Every repeat of an id names the first line that has it, however many there are and in whatever
// order the file has them.
TEST(StatementChecksTest, EachRepeatNamesTheFirstLineOfItsId)
{
    const StatementCheckResult result = Check({
        Deposit("2024-06-03", 7, 5, 5), Deposit("2024-06-01", 2, 5, 10), Deposit("2024-06-03", 7, 5, 15),
        Deposit("2024-06-02", 1, 5, 20), Deposit("2024-06-03", 7, 5, 25), Deposit("2024-06-01", 2, 5, 30),
    });
    std::vector<std::pair<std::size_t, std::string>> repeats;
    for (const StatementWarning& warning : result.warnings) {
        if (warning.kind == WarningKind::DuplicateFitId)
            repeats.emplace_back(warning.line, warning.text.substr(0, warning.text.find(", so")));
    }
    EXPECT_EQ(repeats, (std::vector<std::pair<std::size_t, std::string>>{
                           {4, "the date 2024/06/03 and sequence number 7 are the same as on line 2"},
                           {6, "the date 2024/06/03 and sequence number 7 are the same as on line 2"},
                           {7, "the date 2024/06/01 and sequence number 2 are the same as on line 3"},
                       }));
}

// Whatever check finds them, the warnings come in the order of the lines they name.
TEST(StatementChecksTest, WarningsComeInLineOrder)
{
    const StatementCheckResult result = Check({
        Deposit("2024-06-02", 1, 5, 5), Deposit("2024-06-01", 1, 5, 11), // before the line above, and a balance gap
        Deposit("2024-06-02", 1, 5, 16),                                 // the id of the first line
        Deposit("2024-06-03", 2, 5, 30),                                 // a balance gap
        kEmptyLine, Deposit("2024-06-03", 3, 5, 35),
        Deposit("2024-06-01", 1, 5, 40), // before the line above, and the id of the second line
    });
    std::vector<std::size_t> lines;
    std::vector<std::pair<std::size_t, WarningKind>> found;
    for (const StatementWarning& warning : result.warnings) {
        lines.push_back(warning.line);
        found.emplace_back(warning.line, warning.kind);
    }
    EXPECT_EQ(lines, (std::vector<std::size_t>{3, 3, 4, 5, 8, 8}));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::pair<std::size_t, WarningKind>>{{3, WarningKind::BalanceGap},
                                                                       {3, WarningKind::DateBackwards},
                                                                       {4, WarningKind::DuplicateFitId},
                                                                       {5, WarningKind::BalanceGap},
                                                                       {8, WarningKind::DuplicateFitId},
                                                                       {8, WarningKind::DateBackwards}}));
}

TEST(StatementChecksTest, CleanStatementHasNoWarning)
{
    EXPECT_EQ(Check({Deposit("2024-06-01", 1, 5, 5), Deposit("2024-06-01", 2, 5, 10), kEmptyLine,
                     Deposit("2024-06-02", 1, 5, 15)})
                  .total(),
              0u);
}

TEST(StatementChecksTest, ListsUpToTheLimitAndCountsTheRest)
{
    std::vector<Line> lines;
    for (int i = 0; i < 50; ++i)
        lines.push_back(Deposit("2024-06-01", 7, 1, 1)); // every id the same, every balance off
    const StatementCheckResult result = Check(lines, 5);
    EXPECT_EQ(result.countByKind[static_cast<std::size_t>(WarningKind::DuplicateFitId)], 49u);
    EXPECT_EQ(result.countByKind[static_cast<std::size_t>(WarningKind::BalanceGap)], 49u);
    EXPECT_EQ(result.warnings.size(), 10u);
}

} // namespace
