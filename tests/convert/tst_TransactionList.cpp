// The list of records as plain data: what goes in comes out, with its line and its name.
#include <gtest/gtest.h>

#include <string>

#include "TransactionList.h"

namespace {

// Time fields and sequence numbers are kept narrow when they fit the bank's ranges and whole when
// they do not: either way a record gives back what was put in.
TEST(TransactionListTest, RecordsGiveBackWhatWasAdded)
{
    const Transaction records[] = {
        {{2024, 6, 1, 10, 20, 30}, 1, "振込 ヤマダ", TransactionType::DIRECTDEP, 20000, 120000},
        {{65535, 255, 255, 255, 255, 255}, 4294967295, "", TransactionType::DEBIT, -1, -2},
        {{65536, 256, -1, 0, 0, 1000}, 4294967296, "a", TransactionType::ATM, INT64_MIN, INT64_MAX},
        {{-1, 0, 0, 0, 0, 0}, -1, "b", TransactionType::INT, 0, 0},
    };
    TransactionList list;
    std::size_t line = 1;
    for (const Transaction& record : records)
        ASSERT_TRUE(list.add(record, ++line));
    ASSERT_EQ(list.size(), std::size(records));
    std::size_t i = 0;
    for (const Transaction& got : list) {
        const Transaction& want = records[i];
        EXPECT_EQ(got.time, want.time) << "record " << i;
        EXPECT_EQ(got.serial, want.serial) << "record " << i;
        EXPECT_EQ(got.name, want.name) << "record " << i;
        EXPECT_EQ(got.type, want.type) << "record " << i;
        EXPECT_EQ(got.amount, want.amount) << "record " << i;
        EXPECT_EQ(got.balance, want.balance) << "record " << i;
        EXPECT_EQ(list.lineOf(i), i + 2) << "record " << i;
        ++i;
    }
}

// A name from elsewhere is copied, so the list keeps it after its source is gone; one that already
// stands in the list's names is shared, not stored again.
TEST(TransactionListTest, NamesAreCopiedOrShared)
{
    const std::string given(100, 't');
    TransactionList list;
    list.reserve(1, 1 << 20); // a large block, mapped on its own beyond the heap that holds `name`
    std::string name = given;
    ASSERT_TRUE(list.add({{2024, 1, 1, 0, 0, 0}, 1, name, TransactionType::DEP, 1, 1}, 2));
    name.assign(name.size(), 'o');
    EXPECT_EQ(list.front().name, given);
    const std::size_t stored = list.names().size();
    ASSERT_TRUE(list.add({{2024, 1, 1, 0, 0, 0}, 2, list.front().name, TransactionType::DEP, 1, 2}, 3));
    EXPECT_EQ(list.names().size(), stored);
    EXPECT_EQ(list.back().name, given);
    EXPECT_EQ(list.back().name.data(), list.front().name.data());

    // Part of a stored name is a name of its own, with its own NAME and MEMO: stored again.
    ASSERT_TRUE(list.add({{2024, 1, 1, 0, 0, 0}, 3, list.front().name.substr(70), TransactionType::DEP, 1, 3}, 4));
    EXPECT_GT(list.names().size(), stored);
    EXPECT_EQ(list.back().name, given.substr(70));
    EXPECT_EQ(list.back().nameCut, 30u);
    EXPECT_EQ(list.back().memoLength, 0u);
    EXPECT_EQ(list.front().nameCut, 32u);
    EXPECT_EQ(list.front().memoLength, 100u);
}

// Lines without a record (the header, empty lines) count for the records' line numbers.
TEST(TransactionListTest, LinesSkipWhatHoldsNoRecord)
{
    TransactionList list;
    const std::size_t lines[] = {2, 4, 5, 9, 1000};
    for (const std::size_t line : lines)
        ASSERT_TRUE(list.add({{2024, 1, 1, 0, 0, 0}, 1, "x", TransactionType::DEP, 1, 1}, line));
    for (std::size_t i = 0; i < std::size(lines); ++i)
        EXPECT_EQ(list.lineOf(i), lines[i]) << "record " << i;
    list.clear();
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(list.add({{2024, 1, 1, 0, 0, 0}, 1, "x", TransactionType::DEP, 1, 1}, 3));
    EXPECT_EQ(list.lineOf(0), 3u);
    EXPECT_EQ(list.bank().identity.org, "");
}

} // namespace
