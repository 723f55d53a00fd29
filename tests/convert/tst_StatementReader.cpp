// Reading the bank's CSV file into records: the header check, the text-mode bytes, the quoted
// fields, the keyword rules, the numbers and every way a file is refused.
#include <gtest/gtest.h>

#include <limits>

#include "CsvFields.h"
#include "StatementReader.h"
#include "TestSupport.h"
#include "TextModeReader.h"
#include "TransactionList.h"
#include "platform/Catalogue.h"

using namespace testsupport;

namespace {

struct Expected {
    TransactionType type;
    std::int64_t amount;
    std::string name; // UTF-8
};

struct ReaderCase {
    const char* what;
    std::string file;
    ConvertError error = ConvertError::None;
    std::size_t errorLine = 0;
    std::vector<Expected> records = {};
};

std::string Deposit(std::string_view description, std::string_view amount = "1000")
{
    return DataLine("2024-06-01", "1", description, "", amount, "5000");
}

std::string Withdrawal(std::string_view description, std::string_view amount = "1500")
{
    return DataLine("2024-06-01", "1", description, amount, "", "5000");
}

std::vector<ReaderCase> ReaderCases()
{
    const std::string header = BankHeader();
    const std::string ok = Deposit("振込 テスト");
    std::string longDescription;
    for (int i = 0; i < 400; ++i)
        longDescription += "長";
    std::string manyFields = ok;
    for (int i = 0; i < 40; ++i)
        manyFields += ",\"extra\"";
    std::string doubledQuote = ok;
    doubledQuote.replace(doubledQuote.find(Sjis("振込 テスト")), Sjis("振込 テスト").size(), "ab\"\"cd");
    std::string crInside = Deposit("AB");
    crInside.insert(crInside.find("AB") + 1, "\r\r");
    const std::string ctrlZ(1, '\x1A');

    return {
        {"header only reads into an empty list", CsvFile({})},
        {"header followed by further columns still passes",
         header + ",\"x\"\r\n" + ok + "\r\n",
         {},
         0,
         {{TransactionType::DIRECTDEP, 1000, "振込 テスト"}}},
        {"header without line end", header},
        {"empty file", "", ConvertError::BadFormat, 1},
        {"byte-order mark before the header", "\xEF\xBB\xBF" + CsvFile({ok}), ConvertError::BadFormat, 1},
        {"header in UTF-8", "\"操作日(年)\",\"操作日(月)\"\r\n" + ok + "\r\n", ConvertError::BadFormat, 1},
        {"header cut short", header.substr(0, 100) + "\r\n", ConvertError::BadFormat, 1},
        {"Ctrl-Z first counts as empty", ctrlZ + CsvFile({ok}), ConvertError::BadFormat, 1},
        {"Ctrl-Z ends the input",
         CsvFile({ok}) + ctrlZ + Withdrawal("x") + "\r\n",
         {},
         0,
         {{TransactionType::DIRECTDEP, 1000, "振込 テスト"}}},
        {"carriage returns inside a line are dropped",
         CsvFile({crInside}),
         {},
         0,
         {{TransactionType::DEP, 1000, "AB"}}},
        {"bare line feeds",
         CsvFile({ok, Withdrawal("x")}, "\n"),
         {},
         0,
         {{TransactionType::DIRECTDEP, 1000, "振込 テスト"}, {TransactionType::DEBIT, -1500, "x"}}},
        {"last line without line end",
         CsvFile({ok}) + Withdrawal("x"),
         {},
         0,
         {{TransactionType::DIRECTDEP, 1000, "振込 テスト"}, {TransactionType::DEBIT, -1500, "x"}}},
        {"empty lines are skipped",
         CsvFile({"", ok, "\r", ""}),
         {},
         0,
         {{TransactionType::DIRECTDEP, 1000, "振込 テスト"}}},
        // Keyword rules
        {"transfer keyword without its space is a plain deposit",
         CsvFile({Deposit("振込テスト")}),
         {},
         0,
         {{TransactionType::DEP, 1000, "振込テスト"}}},
        {"transfer keyword anywhere",
         CsvFile({Deposit("給与 振込 カ）ミナト")}),
         {},
         0,
         {{TransactionType::DIRECTDEP, 1000, "給与 振込 カ）ミナト"}}},
        {"ATM on a deposit line stays a deposit",
         CsvFile({Deposit("ＡＴＭ預入れ")}),
         {},
         0,
         {{TransactionType::DEP, 1000, "ＡＴＭ預入れ"}}},
        {"interest wins over transfer",
         CsvFile({Deposit("振込 利息")}),
         {},
         0,
         {{TransactionType::INT, 1000, "振込 利息"}}},
        {"ATM withdrawal",
         CsvFile({Withdrawal("ＡＴＭ引出し")}),
         {},
         0,
         {{TransactionType::ATM, -1500, "ＡＴＭ引出し"}}},
        {"half-width ATM is not the keyword",
         CsvFile({Withdrawal("ATM")}),
         {},
         0,
         {{TransactionType::DEBIT, -1500, "ATM"}}},
        {"other withdrawal", CsvFile({Withdrawal("口座振替")}), {}, 0, {{TransactionType::DEBIT, -1500, "口座振替"}}},
        {"empty description on a deposit", CsvFile({Deposit("")}), {}, 0, {{TransactionType::DEP, 1000, ""}}},
        {"empty description on a withdrawal", CsvFile({Withdrawal("")}), {}, 0, {{TransactionType::DEBIT, -1500, ""}}},
        // Amounts
        {"a blank in the paid-out column makes a withdrawal of 0",
         CsvFile({Withdrawal("x", " ")}),
         {},
         0,
         {{TransactionType::DEBIT, 0, "x"}}},
        {"digit separators are skipped",
         CsvFile({Deposit("a", "1,000"), Withdrawal("b", "1,234,567"), Deposit("c", "1,")}),
         {},
         0,
         {{TransactionType::DEP, 1000, "a"}, {TransactionType::DEBIT, -1234567, "b"}, {TransactionType::DEP, 1, "c"}}},
        {"a comma before the first digit is no digit separator",
         CsvFile({Deposit("a", ",5")}),
         {},
         0,
         {{TransactionType::DEP, 0, "a"}}},
        {"the paid-out column alone decides the direction",
         CsvFile(
             {DataLine("2024-06-01", "1", "a", "1500", "0", "5000"), DataLine("2024-06-01", "2", "b", "", "", "5000")}),
         {},
         0,
         {{TransactionType::DEBIT, -1500, "a"}, {TransactionType::DEP, 0, "b"}}},
        {"leading blanks and signs",
         CsvFile({Deposit("a", " +12"), Withdrawal("b", "-7"), Deposit("c", "- 5")}),
         {},
         0,
         {{TransactionType::DEP, 12, "a"}, {TransactionType::DEBIT, 7, "b"}, {TransactionType::DEP, 0, "c"}}},
        {"text that is no number reads as its leading digits",
         CsvFile({Deposit("a", "12yen"), Deposit("b", "abc")}),
         {},
         0,
         {{TransactionType::DEP, 12, "a"}, {TransactionType::DEP, 0, "b"}}},
        {"largest 64-bit amounts",
         CsvFile({Deposit("a", "9223372036854775807"), Withdrawal("b", "9223372036854775807")}),
         {},
         0,
         {{TransactionType::DEP, std::numeric_limits<std::int64_t>::max(), "a"},
          {TransactionType::DEBIT, -std::numeric_limits<std::int64_t>::max(), "b"}}},
        {"amount beyond 64 bits", CsvFile({ok, Deposit("a", "9223372036854775808")}), ConvertError::BadFormat, 3},
        {"withdrawal whose negation overflows", CsvFile({Withdrawal("a", "-9223372036854775808")}),
         ConvertError::BadFormat, 2},
        {"year beyond 32 bits", CsvFile({DataLine("2024-06-01", "1", "a", "", "1", "1").replace(1, 4, "4294967296")}),
         ConvertError::BadFormat, 2},
        // Fields
        {"a doubled quote keeps only the text after it",
         CsvFile({doubledQuote}),
         {},
         0,
         {{TransactionType::DEP, 1000, "cd"}}},
        {"comma inside quotes belongs to the field",
         CsvFile({Deposit("a,b")}),
         {},
         0,
         {{TransactionType::DEP, 1000, "a,b"}}},
        {"more than thirty fields", CsvFile({manyFields}), {}, 0, {{TransactionType::DIRECTDEP, 1000, "振込 テスト"}}},
        {"a line far longer than 299 bytes",
         CsvFile({Deposit(longDescription)}),
         {},
         0,
         {{TransactionType::DEP, 1000, longDescription}}},
        {"ten fields", CsvFile({ok, CsvLine({"2024", "06", "01", "1", "2", "3", "4", "x", "", "5"})}),
         ConvertError::BadFormat, 3},
        {"a line of blanks", CsvFile({ok, "   "}), ConvertError::BadFormat, 3},
        {"unquoted field", CsvFile({"\"2024\",06,\"01\",\"1\",\"2\",\"3\",\"4\",\"x\",\"\",\"5\",\"6\""}),
         ConvertError::BadFormat, 2},
        {"NUL byte in a line", CsvFile({ok, Deposit(std::string("a\0b", 3))}), ConvertError::BadFormat, 3},
        {"line cut by Ctrl-Z", CsvFile({ok}) + ok.substr(0, 20) + ctrlZ + ok, ConvertError::BadFormat, 3},
        {"binary noise after the header", CsvFile({}) + std::string("\x01\xFF\x82\"\x00,,\x81", 9),
         ConvertError::BadFormat, 2},
    };
}

void PrintTo(const ReaderCase& c, std::ostream* os)
{
    *os << c.what;
}

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, ReadsOrRefusesAsExpected)
{
    const ReaderCase& c = GetParam();
    TransactionList list;
    MemorySource source(c.file);
    const ConvertStatus status = Read(source, list);
    ASSERT_EQ(status.error, c.error) << status.reason;
    if (c.error != ConvertError::None) {
        EXPECT_EQ(status.line, c.errorLine) << status.reason;
        EXPECT_FALSE(status.reason.empty());
        return;
    }
    ASSERT_EQ(list.size(), c.records.size());
    std::size_t i = 0;
    for (const Transaction& record : list) {
        EXPECT_EQ(record.type, c.records[i].type) << "record " << i;
        EXPECT_EQ(record.amount, c.records[i].amount) << "record " << i;
        EXPECT_EQ(record.name, c.records[i].name) << "record " << i;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderTest, ::testing::ValuesIn(ReaderCases()),
                         [](const auto& info) { return CaseName(info.param.what); });

TEST(ReaderTest, RecordHoldsEveryColumnInFileOrder)
{
    const std::string file = CsvFile({
        DataLine("2004-06-01", "123", "振込 ヤマダ", "", "20000", "120000", "09:05:03"),
        "",
        DataLine("2004-06-02", "124", "ＡＴＭ", "1,500", "", "118500", "23:59:59"),
    });
    TransactionList list;
    MemorySource source(file);
    ASSERT_TRUE(Read(source, list).ok());
    ASSERT_EQ(list.size(), 2u);

    const Transaction first = list.front();
    EXPECT_EQ(first.time, (Timestamp{2004, 6, 1, 9, 5, 3}));
    EXPECT_EQ(first.serial, 123);
    EXPECT_EQ(first.amount, 20000);
    EXPECT_EQ(first.balance, 120000);
    EXPECT_EQ(first.name, "振込 ヤマダ");

    const Transaction last = list.back();
    EXPECT_EQ(last.time, (Timestamp{2004, 6, 2, 23, 59, 59}));
    EXPECT_EQ(last.serial, 124);
    EXPECT_EQ(last.type, TransactionType::ATM);
    EXPECT_EQ(last.amount, -1500);
    EXPECT_EQ(last.balance, 118500);
    EXPECT_EQ(last.name, "ＡＴＭ");

    // The empty line between them still counts for line numbers.
    EXPECT_EQ(list.lineOf(0), 2u);
    EXPECT_EQ(list.lineOf(1), 4u);
}

// Time fields and sequence numbers are kept narrow when they fit the bank's ranges and whole when
// they do not: either way a record gives back what its line said.
TEST(ReaderTest, NumbersOfAnySizeKeepTheirValues)
{
    const struct {
        Timestamp time;
        std::int64_t serial;
    } cases[] = {
        {{2024, 6, 1, 10, 20, 30}, 1},
        {{65535, 255, 255, 255, 255, 255}, 4294967295},
        {{65536, 1, 1, 0, 0, 0}, 2},
        {{2024, 256, 1, 0, 0, 0}, 3},
        {{2024, 1, 1, 0, 0, 1000}, 4},
        {{-1, 0, 0, 0, 0, 0}, 5},
        {{2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647}, 4294967296},
        {{2024, 1, 1, 0, 0, 0}, 9223372036854775807},
        {{2024, 1, 1, 0, 0, 0}, -1},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases) {
        const Timestamp& t = c.time;
        lines.push_back(
            CsvLine({std::to_string(t.year), std::to_string(t.month), std::to_string(t.day), std::to_string(t.hour),
                     std::to_string(t.minute), std::to_string(t.second), std::to_string(c.serial), "a", "", "1", "1"}));
    }
    const std::string file = CsvFile(lines);
    TransactionList list;
    MemorySource source(file);
    ASSERT_TRUE(Read(source, list).ok());
    ASSERT_EQ(list.size(), std::size(cases));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list.at(i).time, cases[i].time) << "record " << i;
        EXPECT_EQ(list.at(i).serial, cases[i].serial) << "record " << i;
        EXPECT_EQ(list.at(i).name, "a") << "record " << i;
    }
}

// Eleven quoted fields exactly as given, without conversion.
std::string RawLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i)
        line += (i != 0 ? ",\"" : "\"") + fields[i] + '"';
    return line;
}

// A field that holds text but no digit reads as 0, as before, and the record says so, for the
// warning; a field of digits, an empty one and one of blanks say nothing.
TEST(ReaderTest, FieldsWithoutDigitsAreMarked)
{
    const struct {
        const char* what;
        std::string paidOut, paidIn, balance;
        bool amountWithoutDigits, balanceWithoutDigits;
    } cases[] = {
        {"digits", "", "1000", "5000", false, false},
        {"zeros", "", "0", "0", false, false},
        {"empty balance", "", "1000", "", false, false},
        {"blank balance", "", "1000", "  ", false, false},
        {"a word paid in", "", "abc", "5000", true, false},
        {"full-width digits paid out", Sjis("１０００"), "", "5000", true, false},
        {"a lone sign paid out", "-", "", "5000", true, false},
        {"a word in the balance", "", "1000", "yen", false, true},
        {"text after digits", "", "1000yen", "12 yen", false, false},
        {"both", "", "x", "y", true, true},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases)
        lines.push_back(RawLine({"2024", "6", "1", "10", "20", "30", "1", "a", c.paidOut, c.paidIn, c.balance}));
    const std::string file = CsvFile(lines);
    TransactionList list;
    MemorySource source(file);
    ASSERT_TRUE(Read(source, list).ok());
    ASSERT_EQ(list.size(), std::size(cases));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(list.at(i).amountWithoutDigits, cases[i].amountWithoutDigits);
        EXPECT_EQ(list.at(i).balanceWithoutDigits, cases[i].balanceWithoutDigits);
        if (cases[i].amountWithoutDigits) {
            EXPECT_EQ(list.at(i).amount, 0);
        }
        if (cases[i].balanceWithoutDigits) {
            EXPECT_EQ(list.at(i).balance, 0);
        }
    }
}


// The bank's usual lines, and the same lines with a blank after their first field, which means
// nothing outside the quotes: both must give the same record, or refuse the file on the same line
// for the same reason.
TEST(ReaderTest, BlanksOutsideQuotesChangeNothing)
{
    const std::string transfer = Sjis("振込 ヤマダ");
    const std::string atm = Sjis("ＡＴＭ");
    const std::vector<std::vector<std::string>> lines = {
        {"2024", "06", "01", "10", "20", "30", "1", transfer, "", "1000", "5000"},
        {"2024", "06", "01", "10", "20", "30", "1", atm, "1500", "", "5000"},
        {"2024", "6", "1", "7", "0", "0", "0001234", Sjis("利息"), "", "3", "5003"},
        {"2024", "06", "01", "10", "20", "30", "1", "\x83\x97\x98\x91\xA7", "", "1", "1"}, // 利息 across characters
        {"2024", "06", "01", "10", "20", "30", "1", "\x82\x82\x60\x82\x73\x82\x6C", "1", "", "1"}, // ＡＴＭ likewise
        {"2024", "06", "01", "10", "20", "30", "1", Sjis("振込 カ）アオバ&パートナーズ <b>"), "", "1", "1"},
        {"2024", "06", "01", "10", "20", "30", "1", "\x85\x40\xFD\x80 ab\x82", "", "1", "1"}, // no characters
        {"2024", "06", "01", "10", "20", "30", "1", "", "", "", ""},
        {"2024", "06", "01", "10", "20", "30", "1", "x", "0", "7", "1"},
        {"999999999999999999", "06", "01", "10", "20", "30", "999999999999999999", "x", "999999999999999999", "",
         "999999999999999999"},
        {"2024", "06", "01", "10", "20", "30", "1", "x", "", "9223372036854775807", "0000000000000000000000012"},
        {"2147483647", "2147483647", "99", "100", "255", "256", "4294967296", "x", "", "1", "1"},
        {"2147483648", "06", "01", "10", "20", "30", "1", "x", "", "1", "1"},
        {"2024", "06", "01", "10", "20", "2147483648", "1", "x", "", "1", "1"},
        {"2024", "06", "01", "10", "20", "30", "1", "x", "", "9223372036854775808", "1"},
        {"2024", "06", "01", "10", "20", "30", "1", "x", ",5", " 5", "-5"},
        {"2024", "06", "01", "10", "20", "30", "1", "a\tb", "", "1", "1"},
        {"2024", "06", "01", "10", "20", "30", "1", "a\rb", "", "1", "1"},
        {"2024", "06", "01", "10", "20", "30", "1", std::string("a\0b", 3), "", "1", "1"},
        {"2024", "06", "01", "10", "20", "30", "1", "x", "", "1", "1", "extra"},
    };
    const auto read = [](const std::string& line, TransactionList& list) {
        const std::string file =
            CsvFile({line, RawLine({"2024", "06", "02", "0", "0", "0", "2", "next", "", "1", "2"})});
        MemorySource source(file);
        return Read(source, list);
    };
    for (const std::vector<std::string>& fields : lines) {
        const std::string usual = RawLine(fields);
        std::string blanked = usual;
        blanked.insert(blanked.find('"', 1) + 1, " ");
        SCOPED_TRACE(blanked);
        TransactionList plain, blank;
        const ConvertStatus status = read(usual, plain);
        const ConvertStatus expected = read(blanked, blank);
        ASSERT_EQ(status.error, expected.error);
        EXPECT_EQ(status.line, expected.line);
        EXPECT_EQ(status.reason, expected.reason);
        ASSERT_EQ(plain.size(), blank.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const Transaction a = plain.at(i), b = blank.at(i);
            EXPECT_EQ(a.time, b.time);
            EXPECT_EQ(a.serial, b.serial);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.type, b.type);
            EXPECT_EQ(a.amount, b.amount);
            EXPECT_EQ(a.balance, b.balance);
        }
    }
}

// A description that comes again shares what was worked out for it before, but its kind still
// depends on the line's direction, and nothing is carried over into the reading of another file.
TEST(ReaderTest, RepeatedDescriptionsKeepTheirNamesAndKinds)
{
    const struct {
        std::string line;
        TransactionType type;
        std::string name;
    } first[] =
        {
            {Deposit("ＡＴＭ"), TransactionType::DEP, "ＡＴＭ"},
            {Withdrawal("ＡＴＭ"), TransactionType::ATM, "ＡＴＭ"},
            {Deposit("ＡＴＭ"), TransactionType::DEP, "ＡＴＭ"},
            {Withdrawal("ＡＴＭ"), TransactionType::ATM, "ＡＴＭ"},
            {Deposit("振込 利息"), TransactionType::INT, "振込 利息"},
            {Withdrawal("振込 利息"), TransactionType::DEBIT, "振込 利息"},
        },
      second[] = {
          {Deposit("other"), TransactionType::DEP, "other"},
          {Deposit("振込 利息"), TransactionType::INT, "振込 利息"},
          {Withdrawal("ＡＴＭ"), TransactionType::ATM, "ＡＴＭ"},
      };
    TransactionList list;
    for (const auto& file :
         {std::vector(std::begin(first), std::end(first)), std::vector(std::begin(second), std::end(second))}) {
        std::vector<std::string> lines;
        for (const auto& c : file)
            lines.push_back(c.line);
        const std::string csv = CsvFile(lines);
        MemorySource source(csv);
        ASSERT_TRUE(Read(source, list).ok());
        ASSERT_EQ(list.size(), file.size());
        for (std::size_t i = 0; i < file.size(); ++i) {
            EXPECT_EQ(list.at(i).type, file[i].type) << "record " << i;
            EXPECT_EQ(list.at(i).name, file[i].name) << "record " << i;
        }
    }
}

TEST(ReaderTest, RereadingReplacesTheRecords)
{
    const std::string file = CsvFile({Deposit("a"), Deposit("b")});
    TransactionList list;
    MemorySource first(file);
    ASSERT_TRUE(Read(first, list).ok());
    MemorySource second(file);
    ASSERT_TRUE(Read(second, list).ok());
    EXPECT_EQ(list.size(), 2u);
}

// Lines are whole whatever the size of the reader's blocks, including lines that span several
// blocks and CR LF pairs split between two blocks.
TEST(TextModeReaderTest, LinesDoNotDependOnBlockSize)
{
    const std::string bytes = "first\r\nsecond line that is longer\r\n\r\nx\ry\rz\nlast";
    const std::vector<std::string> expected = {"first", "second line that is longer", "", "xyz", "last"};
    for (std::size_t block : {1, 2, 3, 7, 64}) {
        MemorySource source(bytes);
        TextModeReader reader(source, block);
        std::vector<std::string> lines;
        std::string_view line;
        while (reader.nextLine(line))
            lines.emplace_back(line);
        EXPECT_EQ(lines, expected) << "block size " << block;
        EXPECT_FALSE(reader.failed());
    }
}

// The beginning of a line is judged without reading the rest of it; what follows is the next line,
// however the line's bytes fall into blocks.
TEST(TextModeReaderTest, LineStartThenNextLine)
{
    struct Case {
        const char* bytes;
        std::size_t length;
        bool hasLine;
        const char* start;
        const char* next; // nullptr: no further line
    };
    const Case cases[] = {
        {"abc\nnext", 3, true, "abc", "next"},
        {"ab\nnext", 3, true, "ab", "next"},
        {"abcdef\r\nnext\r\n", 3, true, "abc", "next"},
        {"abcdef", 3, true, "abc", nullptr},
        {"abc", 3, true, "abc", nullptr},
        {"\r\ra\rb\r\rc\r\n\rnext", 3, true, "abc", "next"},
        {"\r", 3, true, "", nullptr},
        {"\n\nnext", 3, true, "", ""},
        {"ab\x1A"
         "cdef\nnext",
         3, true, "ab", nullptr},
        {"", 3, false, "", nullptr},
        {"\x1A"
         "abc",
         3, false, "", nullptr},
    };
    for (const Case& c : cases) {
        for (std::size_t block : {1, 2, 3, 4, 64}) {
            SCOPED_TRACE(testing::Message() << "bytes \"" << c.bytes << "\", block size " << block);
            MemorySource source(c.bytes);
            TextModeReader reader(source, block);
            std::string start;
            ASSERT_EQ(reader.lineStart(c.length, start), c.hasLine);
            if (!c.hasLine)
                continue;
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(reader.lineNumber(), 1u);
            std::string_view line;
            ASSERT_EQ(reader.nextLine(line), c.next != nullptr);
            if (c.next != nullptr) {
                EXPECT_EQ(line, c.next);
                EXPECT_EQ(reader.lineNumber(), 2u);
            }
            EXPECT_FALSE(reader.failed());
        }
    }
}

// Endless bytes of one value, handed out as fast as they are asked for; the source counts them and
// reports an error after `limit`, so a reader that waits for a line feed fails instead of hanging.
class EndlessSource : public ByteSource {
public:
    EndlessSource(std::string prefix, char fill, std::size_t limit)
        : m_prefix(std::move(prefix)), m_fill(fill), m_limit(limit)
    {
    }
    std::ptrdiff_t read(char* buffer, std::size_t capacity) override
    {
        if (m_given >= m_limit)
            return -1;
        const std::size_t count = std::min(capacity, m_limit - m_given);
        for (std::size_t i = 0; i < count; ++i)
            buffer[i] = m_given + i < m_prefix.size() ? m_prefix[m_given + i] : m_fill;
        m_given += count;
        return static_cast<std::ptrdiff_t>(count);
    }
    std::size_t given() const { return m_given; }

private:
    std::string m_prefix;
    char m_fill;
    std::size_t m_limit;
    std::size_t m_given = 0;
};

// A file without line feeds that is not the bank's (zeros, say) is refused after its first block, not
// after the whole of it has been read into memory.
TEST(ReaderTest, RefusesAFileWithoutLineFeedsAtItsFirstBytes)
{
    constexpr std::size_t kLimit = std::size_t{64} << 20;
    const std::string notQuiteTheHeader = BankHeader().substr(0, 100) + "x";
    const struct {
        const char* what;
        std::string prefix;
        char fill;
    } cases[] = {
        {"zeros", "", '\0'},
        {"the header's first bytes, then other text", notQuiteTheHeader, ' '},
        {"carriage returns, then zeros", std::string(3000000, '\r'), '\0'},
    };
    for (const auto& c : cases) {
        for (const std::size_t block : {std::size_t{7}, std::size_t{4096}, TextModeReader::kDefaultBlockSize}) {
            SCOPED_TRACE(testing::Message() << c.what << ", block size " << block);
            EndlessSource source(c.prefix, c.fill, kLimit);
            TransactionList list;
            const ConvertStatus status = Read(source, list, block);
            EXPECT_EQ(status.error, ConvertError::BadFormat) << status.reason;
            EXPECT_EQ(status.line, 1u);
            EXPECT_EQ(status.reason, "the first line is not the bank's header");
            // As far as the header's length past the carriage returns, and at most a block beyond.
            EXPECT_LE(source.given(), c.prefix.size() + BankHeader().size() + block);
        }
    }
}

// A line of the bank's file that meets a NUL byte is refused there, after at most the block the NUL
// came in, not after the whole line has been held: a stream of zeros is a faulty file, not a lack of
// memory. The NUL may come at once, after a line's good start, or after a block of text.
TEST(ReaderTest, RefusesALineAtItsNulWithoutHoldingIt)
{
    constexpr std::size_t kLimit = std::size_t{256} << 20;
    const std::string header = CsvFile({Deposit("a")});
    const struct {
        const char* what;
        std::string prefix;
    } cases[] = {
        {"zeros after the first record", header},
        {"zeros after a line's start", header + "\"2024\",\"06\""},
        {"zeros after 3 MB of text", header + std::string(3 << 20, 'x')},
    };
    for (const auto& c : cases) {
        for (const std::size_t block : {std::size_t{4096}, TextModeReader::kDefaultBlockSize}) {
            SCOPED_TRACE(testing::Message() << c.what << ", block size " << block);
            EndlessSource source(c.prefix, '\0', kLimit);
            TransactionList list;
            const ConvertStatus status = Read(source, list, block);
            EXPECT_EQ(status.error, ConvertError::BadFormat);
            EXPECT_EQ(status.line, 3u);
            EXPECT_EQ(status.reason, "the line holds a NUL byte");
            EXPECT_EQ(list.size(), 1u);
            EXPECT_LE(source.given(), c.prefix.size() + 2 * block);
        }
    }
}

// A NUL refuses its line wherever the blocks of the file fall: in the line's first block or a later
// one, and after the lines before it have moved the blocks on.
TEST(ReaderTest, NulIsFoundWhateverTheBlocks)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(Deposit(std::string(i % 7, 'a')));
    for (const std::size_t at : {std::size_t{3}, std::size_t{17}, std::size_t{39}}) {
        std::vector<std::string> withNul = lines;
        withNul[at].insert(withNul[at].size() / 2, 1, '\0');
        const std::string file = CsvFile(withNul);
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{333}}) {
            SCOPED_TRACE(testing::Message() << "line " << at + 2 << ", block size " << block);
            MemorySource source(file);
            TransactionList list;
            const ConvertStatus status = Read(source, list, block);
            EXPECT_EQ(status.error, ConvertError::BadFormat);
            EXPECT_EQ(status.line, at + 2);
            EXPECT_EQ(status.reason, "the line holds a NUL byte");
        }
    }
}

// Lines that hold no record cost nothing each: a long run of empty lines (or of carriage returns)
// between two records leaves their lines counted right.
TEST(ReaderTest, RunsOfEmptyLinesKeepTheLinesCounted)
{
    const std::string file = CsvFile({Deposit("a")}) + std::string(2000000, '\n') + std::string(3000, '\r') + "\n" +
                             Deposit("b") + "\r\n\r\n\n" + Deposit("c") + "\n" + std::string(5, '\n');
    MemorySource source(file);
    TransactionList list;
    ASSERT_TRUE(Read(source, list).ok());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.lineOf(0), 2u);
    EXPECT_EQ(list.lineOf(1), 2000004u);
    EXPECT_EQ(list.lineOf(2), 2000007u);
}

// A first line that begins with the header may go on without end; the reader passes over it block
// by block and then reads the lines after it.
TEST(ReaderTest, PassesOverTheRestOfALongFirstLine)
{
    const std::string tail = "\r\n" + Deposit("a") + "\r\n";
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{100}, std::size_t{4096}, TextModeReader::kDefaultBlockSize}) {
        // Byte by byte, a shorter line does as well.
        const std::string file = BankHeader() + std::string(block == 1 ? 300 : 3 << 20, 'x') + tail;
        MemorySource source(file);
        TransactionList list;
        const ConvertStatus status = Read(source, list, block);
        ASSERT_TRUE(status.ok()) << status.reason << ", block size " << block;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().name, "a");
        EXPECT_EQ(list.lineOf(0), 2u);
    }
}

// Whatever the block size, a file reads into the same records with the same line numbers, and a
// refusal names the same line for the same reason: lines, carriage returns, line feeds and Ctrl-Z
// bytes fall on every side of a block boundary somewhere.
TEST(ReaderTest, ResultDoesNotDependOnBlockSize)
{
    std::string longName;
    for (int i = 0; i < 300; ++i)
        longName += "長";
    const std::vector<std::string> lines = {Deposit("振込 ヤマダ"), "",   Withdrawal("ＡＴＭ"),
                                            Deposit(longName),      "\r", Deposit("a&b<c>")};
    std::string crInside = Deposit("AB");
    crInside.insert(crInside.find("AB") + 1, "\r\r");
    const std::string ctrlZ(1, '\x1A');
    const std::string files[] = {
        CsvFile(lines),
        CsvFile(lines, "\n"),
        CsvFile(lines) + crInside,
        CsvFile(lines) + Deposit("b").substr(0, 30) + ctrlZ + "\r\n" + Deposit("c"),
        CsvFile(lines) + Deposit("b") + ctrlZ,
        CsvFile({lines[0], "\"broken\"", lines[2]}),
        CsvFile({lines[0], Deposit(std::string("a\0b", 3))}),
        BankHeader() + ctrlZ,
        BankHeader().substr(0, 135),
        BankHeader().substr(0, 70) + "\r\r\n" + BankHeader().substr(70),
    };
    for (std::size_t f = 0; f < std::size(files); ++f) {
        TransactionList expected;
        MemorySource whole(files[f]);
        const ConvertStatus expectedStatus = Read(whole, expected);
        for (std::size_t block = 1; block <= 300; ++block) {
            SCOPED_TRACE(testing::Message() << "file " << f << ", block size " << block);
            TransactionList list;
            MemorySource source(files[f]);
            const ConvertStatus status = Read(source, list, block);
            ASSERT_EQ(status.error, expectedStatus.error);
            ASSERT_EQ(status.line, expectedStatus.line);
            ASSERT_EQ(status.reason, expectedStatus.reason);
            ASSERT_EQ(list.size(), expected.size());
            for (std::size_t i = 0; i < list.size(); ++i) {
                ASSERT_EQ(list.at(i).name, expected.at(i).name);
                ASSERT_EQ(list.at(i).amount, expected.at(i).amount);
                ASSERT_EQ(list.lineOf(i), expected.lineOf(i));
            }
        }
    }
}

// Large files span many of the reader's blocks: records, line numbers and the first error must come
// out in file order across them.
class LargeFileTest : public ::testing::Test {
protected:
    static constexpr int kLines = 40000; // several buffers of lines

    static std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (int i = 0; i < kLines; ++i) {
            lines.push_back(DataLine("2024-06-01", std::to_string(i), "n" + std::to_string(i), "", std::to_string(i),
                                     std::to_string(i)));
            if (i % 1000 == 999)
                lines.push_back("");
        }
        return lines;
    }
};

TEST_F(LargeFileTest, RecordsAndLineNumbersInFileOrder)
{
    const std::string file = CsvFile(Lines());
    TransactionList list;
    MemorySource source(file);
    ASSERT_TRUE(Read(source, list).ok());
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kLines));
    std::size_t i = 0;
    for (const Transaction& record : list) {
        ASSERT_EQ(record.amount, static_cast<std::int64_t>(i));
        ASSERT_EQ(record.name, "n" + std::to_string(i));
        ++i;
    }
    EXPECT_EQ(list.lineOf(0), 2u);
    EXPECT_EQ(list.lineOf(999), 1001u);
    EXPECT_EQ(list.lineOf(1000), 1003u); // after the first empty line
    EXPECT_EQ(list.lineOf(kLines - 1), static_cast<std::size_t>(kLines + 1 + (kLines - 1) / 1000));
    EXPECT_EQ(list.at(12345).name, "n12345");
    EXPECT_EQ(list.back().name, "n" + std::to_string(kLines - 1));
}

// A pipe does not tell its size in advance, so the list grows as it reads instead of reserving its
// room once: the records must come out the same.
class UnsizedSource : public MemorySource {
public:
    using MemorySource::MemorySource;
    std::optional<std::uint64_t> sizeHint() const override { return std::nullopt; }
};

TEST_F(LargeFileTest, SourceOfUnknownSizeReadsTheSame)
{
    const std::string file = CsvFile(Lines());
    TransactionList sized, unsized;
    MemorySource known(file);
    UnsizedSource unknown(file);
    ASSERT_TRUE(Read(known, sized).ok());
    ASSERT_TRUE(Read(unknown, unsized).ok());
    ASSERT_EQ(unsized.size(), sized.size());
    for (std::size_t i = 0; i < sized.size(); ++i) {
        ASSERT_EQ(unsized.at(i).name, sized.at(i).name);
        ASSERT_EQ(unsized.at(i).amount, sized.at(i).amount);
    }
}

TEST_F(LargeFileTest, FirstErrorInFileOrderWins)
{
    for (const int bad : {100, 9000, 12000, 25000, kLines - 1}) {
        std::vector<std::string> lines = Lines();
        const std::size_t lineIndex = static_cast<std::size_t>(bad + bad / 1000); // empty lines before it
        lines[lineIndex] = "\"broken\"";
        if (lineIndex + 2000 < lines.size())
            lines[lineIndex + 2000] = "\"broken too\"";
        const std::string file = CsvFile(lines);
        TransactionList list;
        MemorySource source(file);
        const ConvertStatus status = Read(source, list);
        EXPECT_EQ(status.error, ConvertError::BadFormat);
        EXPECT_EQ(status.line, lineIndex + 2) << "bad record " << bad;
        EXPECT_EQ(list.size(), static_cast<std::size_t>(bad)) << "the records before the refused line stay";
    }
}

class FailingSource : public ByteSource {
public:
    explicit FailingSource(std::string bytes) : m_bytes(std::move(bytes)) {}
    // Gives its bytes as they are asked for, then fails.
    std::ptrdiff_t read(char* buffer, std::size_t capacity) override
    {
        if (m_given == m_bytes.size())
            return -1;
        const std::size_t count = std::min(capacity, m_bytes.size() - m_given);
        std::copy_n(m_bytes.data() + m_given, count, buffer);
        m_given += count;
        return static_cast<std::ptrdiff_t>(count);
    }

    // A reason no other failure gives, so that a test sees it passed on.
    std::error_code error() const override { return std::make_error_code(std::errc::resource_unavailable_try_again); }

private:
    std::string m_bytes;
    std::size_t m_given = 0;
};

// A read error part way must not pass for the end of the file, which would drop transactions, nor
// for a fault of the file where it cuts a line short: the file cannot be read.
TEST(ReaderTest, ReadErrorIsNotTakenForTheEnd)
{
    const std::string file = CsvFile({Deposit("a"), Deposit("b")});
    const std::size_t secondLine = file.find('\n') + 1;
    for (const auto& [what, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"after whole lines", file},
             {"in the middle of a line", file.substr(0, file.rfind('\n', file.size() - 2) + 4)},
             {"in the middle of the header", file.substr(0, secondLine / 2)},
             {"before anything", ""},
         }) {
        for (const std::size_t blockSize : {std::size_t{7}, std::size_t{64} << 10}) {
            FailingSource source(bytes);
            TransactionList list;
            const ConvertStatus status = Read(source, list, blockSize);
            EXPECT_EQ(status.error, ConvertError::CannotOpenCsv) << what << ", blocks of " << blockSize;
            // The system's reason, not a text of ours that says the file opened.
            EXPECT_EQ(status.reason, SystemReason(source.error())) << what;
        }
    }
}

// The line a read error names is the one it stopped in: the lines before it were whole.
TEST(ReaderTest, ReadErrorNamesTheLineItStoppedIn)
{
    const std::string file = CsvFile({Deposit("a"), Deposit("b")});
    FailingSource source(file.substr(0, file.rfind('\n', file.size() - 2) + 4));
    TransactionList list;
    const ConvertStatus status = Read(source, list, 7);
    EXPECT_EQ(status.error, ConvertError::CannotOpenCsv);
    EXPECT_EQ(status.line, 3u);
}

// A Ctrl-Z that cuts a line short is named as the cause where it is one: fields it cut off, or a last
// field cut before its quote; never for a fault that stands before the cut.
TEST(ReaderTest, CtrlZIsNamedOnlyWhereItCausesTheFault)
{
    const std::string note = ", as a Ctrl-Z byte cuts the line short";
    const std::string header = CsvFile({});
    const struct {
        const char* what;
        std::string line;
        bool named;
    } cases[] = {
        {"fields cut off", Deposit("a").substr(0, 30), true},
        {"cut after the last comma", "\"2024\",\"06\",\"01\",\"1\",\"2\",\"3\",\"4\",\"x\",\"\",\"5\",", true},
        {"a field out of range before the cut",
         "\"2024\",\"06\",\"01\",\"1\",\"2\",\"3\",\"4\",\"x\",\"\",\"99999999999999999999\",\"6", false},
        {"a field not in quotes before the cut", "\"2024\",06,\"01\",\"1\",\"2\",\"3\",\"4\",\"x\",\"\",\"5\",\"6", false},
        {"a NUL byte before the cut", std::string("\"2024\",\"0\0\",\"01\",\"1\",\"2\",\"3\",\"4\",\"x\",\"\",\"5\",", 40),
         false},
    };
    for (const auto& c : cases) {
        for (const bool cut : {true, false}) {
            const std::string file = header + c.line + (cut ? "\x1A" : "\n");
            MemorySource source(file);
            TransactionList list;
            const ConvertStatus status = Read(source, list);
            ASSERT_EQ(status.error, ConvertError::BadFormat) << c.what;
            const bool named = status.reason.find(note) != std::string::npos;
            EXPECT_EQ(named, cut && c.named) << c.what << (cut ? ", cut" : ", not cut") << ": " << status.reason;
        }
    }
}

// The bank closes every field's quotes: a last line that the input ends inside a field was cut short
// (a download broken off, a Ctrl-Z), and its balance or description would be only what came before
// the cut. A line feed after an open field keeps the plain rule: the field runs to the line's end.
TEST(ReaderTest, InputEndingInsideAFieldIsRefused)
{
    const std::string first = Deposit("a");
    const std::string last = Deposit("abc");
    const std::string balanceCut = last.substr(0, last.size() - 3);            // ..."50
    const std::string descriptionCut = last.substr(0, last.find("abc") + 2); // ..."ab
    const std::string ends = "the line ends inside a quoted field";
    const std::string byCtrlZ = ends + ", as a Ctrl-Z byte cuts the line short";
    const struct {
        const char* what;
        std::string tail; // after the header and the first line
        std::string reason;        // empty: the file converts
        std::int64_t balance = 0;  // of the last record, where it converts
    } cases[] = {
        {"a Ctrl-Z inside the balance", balanceCut + "\x1A" + "00\"\r\n", byCtrlZ},
        {"the end of the file inside the balance", balanceCut, ends},
        {"the end of the file inside the description", descriptionCut, ends},
        {"a Ctrl-Z inside the description", descriptionCut + "\x1A", byCtrlZ},
        {"a Ctrl-Z right after the last closing quote", last + "\x1A", "", 5000},
        {"a whole last line without a line feed", last, "", 5000},
        {"a line feed inside the balance", balanceCut + "\r\n", "", 50},
    };
    for (const auto& c : cases) {
        for (const std::size_t blockSize : {std::size_t{7}, TextModeReader::kDefaultBlockSize}) {
            const std::string file = CsvFile({first}) + c.tail;
            MemorySource source(file);
            TransactionList list;
            const ConvertStatus status = Read(source, list, blockSize);
            if (!c.reason.empty()) {
                EXPECT_EQ(status.error, ConvertError::BadFormat) << c.what;
                EXPECT_EQ(status.line, 3u) << c.what;
                EXPECT_EQ(status.reason, c.reason) << c.what;
                continue;
            }
            ASSERT_TRUE(status.ok()) << c.what << ": " << status.reason;
            ASSERT_EQ(list.size(), 2u) << c.what;
            EXPECT_EQ(list.at(1).balance, c.balance) << c.what;
        }
    }
}

// The numbers read in the walk over a line, each form of the bank's rule, and where a number field
// stops being one: its value, whether it fits 64 bits, whether it holds text but no digit.
TEST(SplitLineTest, NumbersAreReadAsTheWalkPassesThem)
{
    const struct {
        std::string text;
        std::int64_t value;
        bool fits, noDigit;
    } cases[] = {
        {"123", 123, true, false},
        {"", 0, true, false},
        {"  42", 42, true, false},
        {"\t-7", -7, true, false},
        {"+8", 8, true, false},
        {"1,234,567", 1234567, true, false},
        {"1,,2", 1, true, false},
        {",5", 0, true, false},
        {"12,", 12, true, false},
        {"12abc", 12, true, false},
        {"12 34", 12, true, false},
        {"abc", 0, true, true},
        {"abc5", 0, true, false},
        {"-", 0, true, true},
        {"   ", 0, true, false},
        {"\202\120\202\117", 0, true, true}, // full-width digits
        {"123456789012345678", 123456789012345678, true, false},
        {"1234567890123456789", 1234567890123456789, true, false},
        {"9223372036854775807", 9223372036854775807, true, false},
        {"9223372036854775808", 0, false, false},
        {"-9223372036854775808", INT64_MIN, true, false},
        {"-9223372036854775809", 0, false, false},
        {"9,223,372,036,854,775,808", 0, false, false},
        {"0000000000000000000000001", 1, true, false},
        {"99999999999999999999x", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FieldTable fields;
        const std::string line = "\"x\",\"" + c.text + "\",\"" + c.text + "\",\"7";
        SplitLine(line, 0b1110, fields);
        EXPECT_EQ(fields.text[1], c.text);
        EXPECT_EQ(fields.fits(1), c.fits);
        if (c.fits) {
            EXPECT_EQ(fields.number[1], c.value);
        }
        EXPECT_EQ(fields.noDigit(1), c.noDigit);
        EXPECT_EQ(fields.number[3], 7); // a last field without its closing quote
        EXPECT_TRUE(fields.fits(0) && !fields.noDigit(0)) << "a text field is no number";
    }
    // A field opened twice is read from its later text, and a line after a faulty one starts afresh.
    FieldTable fields;
    SplitLine("\"99999999999999999999\"x\"12\",\"abc\"\"5\"", 0b11, fields);
    EXPECT_TRUE(fields.fits(0));
    EXPECT_EQ(fields.number[0], 12);
    EXPECT_FALSE(fields.noDigit(1));
    EXPECT_EQ(fields.number[1], 5);
    SplitLine("\"abc\"x\"99999999999999999999\",\"1\"", 0b11, fields);
    EXPECT_FALSE(fields.fits(0));
    SplitLine("\"abc\"x\"12\",\"x\"", 0b11, fields);
    EXPECT_TRUE(fields.fits(0));
    EXPECT_EQ(fields.number[0], 12);
    EXPECT_FALSE(fields.noDigit(0));
    EXPECT_TRUE(fields.noDigit(1));
}

TEST(SplitLineTest, FieldsAreNumberedByCommasOutsideQuotes)
{
    FieldTable fields;
    SplitLine("\"a\",\"b,c\" ,x\"d\"y, \"e", 0, fields);
    EXPECT_EQ(fields.separators, 3u);
    EXPECT_EQ(fields.text[0], "a");
    EXPECT_EQ(fields.text[1], "b,c");
    EXPECT_EQ(fields.text[2], "d");
    EXPECT_EQ(fields.text[3], "e"); // never closed: runs to the line's end
    EXPECT_TRUE(fields.quoted(3));
    EXPECT_FALSE(fields.quoted(4));
}

} // namespace
