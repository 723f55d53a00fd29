// The OFX statement, byte for byte.
#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdio>

#include "JNBTransaction.h"
#include "OfxWriter.h"
#include "TransactionList.h"

namespace {

// Checks the statement text that WriteOfx produces, and the date and number formatting within it.
// Records go through Fill into a TransactionList, which also carries the bank's terms; Statement
// writes that list through a BufferedWriter into a string, and the tests compare the whole string
// or a piece cut from it. The writer must be flushed before the string is read, as the end of the
// text may still be in its buffer. The formatters are also called directly, with snprintf as the
// measure.
const BankTerms kBank = JNBTransaction().Terms();

// A list of `records`, from one line each after a header, at kBank.
void Fill(TransactionList& list, const std::vector<Transaction>& records)
{
    list.setBank(kBank);
    std::size_t line = 1;
    // Counting starts at 2, the first line after the header. A failed ASSERT leaves only Fill, so
    // the caller carries on with the records added so far.
    for (const Transaction& record : records)
        ASSERT_TRUE(list.add(record, ++line));
}

// A deposit as the bank's usual line gives it: dated the 1st of June 2024 at 10:20:30.
Transaction Deposit(std::int64_t serial, std::string_view name, std::int64_t amount, std::int64_t balance)
{
    return {{2024, 6, 1, 10, 20, 30}, serial, name, TransactionType::DEP, amount, balance};
}

std::string Statement(const std::vector<Transaction>& records, const std::string& account)
{
    TransactionList list;
    Fill(list, records);
    std::string out;
    StringSink sink(out);
    BufferedWriter writer(sink, 64); // small, so the statement crosses many block boundaries
    WriteOfx(writer, list, ConvParam{account});
    // Moves what is left in the 64-byte buffer into `out`; without it the returned text could lack
    // its end.
    EXPECT_TRUE(writer.flush());
    return out;
}

TEST(OfxWriterTest, SmallStatementByteForByte)
{
    // The records are picked for their edges: a year below 1000, a serial of nine digits, an empty
    // description, a negative closing balance, and both an ASCII and a full-width form of reserved
    // characters.
    const std::vector<Transaction> records = {
        {{999, 1, 2, 9, 5, 3}, 123, "振込 ヤマダ＆サトウ <B>", TransactionType::DIRECTDEP, 20000, 120000},
        {{2004, 6, 1, 0, 0, 0}, 123456789, "", TransactionType::DEBIT, -1500, 118500},
        {{2004, 6, 30, 23, 59, 59}, 7, "ＡＴＭ", TransactionType::ATM, 3, -2},
    };
    // No clock is involved: DTSTART is the first record's time, while DTSERVER, DTEND, DTASOF and
    // the balance come from the last. Year 999 is padded with a space in dates but with a zero in
    // FITID, and the serial 123456789 is written in full although ids pad to seven digits. The
    // full-width ＆ stays as it is; only the ASCII characters become entities.
    const std::string expected = "OFXHEADER:100\n"
                                 "DATA:OFXSGML\n"
                                 "VERSION:102\n"
                                 "SECURITY:NONE\n"
                                 "ENCODING:UTF-8\n"
                                 "CHARSET:CSUNICODE\n"
                                 "COMPRESSION:NONE\n"
                                 "OLDFILEUID:NONE\n"
                                 "NEWFILEUID:NONE\n"
                                 "<OFX>\n"
                                 "<SIGNONMSGSRSV1>\n"
                                 "<SONRS>\n"
                                 "<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n"
                                 "<DTSERVER>20040630235959[+9:JST]\n"
                                 "<LANGUAGE>JPN\n"
                                 "<FI><ORG>Japan Net Bank</FI>\n"
                                 "</SONRS></SIGNONMSGSRSV1>\n"
                                 "<BANKMSGSRSV1>\n"
                                 "<STMTTRNRS><TRNUID>0<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n"
                                 "<STMTRS><CURDEF>JPY\n"
                                 "<BANKACCTFROM><BANKID>0033\n"
                                 "<BRANCHID>001\n"
                                 "<ACCTID>12&amp;3&lt;4&gt;<ACCTTYPE>SAVINGS</BANKACCTFROM><BANKTRANLIST>\n"
                                 "<DTSTART> 9990102090503[+9:JST]\n"
                                 "<DTEND>20040630235959[+9:JST]\n"
                                 "<STMTTRN>\n"
                                 "<TRNTYPE>DIRECTDEP\n"
                                 "<DTPOSTED> 9990102090503[+9:JST]\n"
                                 "<TRNAMT>20000\n"
                                 "<FITID>099901020000123\n"
                                 "<NAME>振込 ヤマダ＆サトウ &lt;B&gt;\n"
                                 "</STMTTRN>\n"
                                 "<STMTTRN>\n"
                                 "<TRNTYPE>DEBIT\n"
                                 "<DTPOSTED>20040601000000[+9:JST]\n"
                                 "<TRNAMT>-1500\n"
                                 "<FITID>20040601123456789\n"
                                 "<NAME>\n"
                                 "</STMTTRN>\n"
                                 "<STMTTRN>\n"
                                 "<TRNTYPE>ATM\n"
                                 "<DTPOSTED>20040630235959[+9:JST]\n"
                                 "<TRNAMT>3\n"
                                 "<FITID>200406300000007\n"
                                 "<NAME>ＡＴＭ\n"
                                 "</STMTTRN>\n"
                                 "</BANKTRANLIST>\n"
                                 "<LEDGERBAL><BALAMT>-2\n"
                                 "<DTASOF>20040630235959[+9:JST]\n"
                                 "</LEDGERBAL>\n"
                                 "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
    EXPECT_EQ(Statement(records, "12&3<4>"), expected);
}

std::string Repeated(std::string_view text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// What stands between "<NAME>" and the end of the transaction.
std::string NameText(const std::string& description)
{
    const std::string out = Statement({Deposit(1, description, 1, 1)}, "1");
    // The 6 is the length of "<NAME>". With a single transaction in the statement, the first match
    // is the right one, and a "<" in the description cannot be taken for a tag since it is written
    // as "&lt;".
    const std::size_t begin = out.find("<NAME>") + 6;
    // The piece runs to the end of the transaction, so a MEMO line, if there is one, is part of
    // it. That is why the longer cases expect "\n<MEMO>" inside the text.
    return out.substr(begin, out.find("\n</STMTTRN>") - begin);
}

// NAME holds 32 characters, so a longer description gives its first 32 to NAME and the whole to a
// MEMO line, which holds 255 characters and no more than 390 bytes; characters are counted, and the
// text cut, before the reserved characters become entities.
TEST(OfxWriterTest, LongDescriptionsGoWholeIntoMemoCutOnlyAtItsLimits)
{
    const std::string a32 = Repeated("a", 32);
    // The byte limit works on whole characters: 129 katakana and an "a" take 388 bytes, and
    // another katakana would make 391, so it is left out entirely. Entities show that both limits
    // apply to the text before escaping: 255 ampersands count as 255 bytes, although they are
    // written as 1275.
    const struct {
        const char* what;
        std::string description; // UTF-8
        std::string expected;
    } cases[] = {
        {"32 characters of three bytes: NAME alone, byte for byte", Repeated("ア", 32), Repeated("ア", 32)},
        {"33 characters of three bytes", Repeated("ア", 33),
         Repeated("ア", 32) + "\n<MEMO>" + Repeated("ア", 33)},
        {"33 half-width katakana", Repeated("ｱ", 33), Repeated("ｱ", 32) + "\n<MEMO>" + Repeated("ｱ", 33)},
        {"32 characters with entities: no MEMO", Repeated("&", 32), Repeated("&amp;", 32)},
        {"an entity is one character of NAME", Repeated("a", 31) + "<b", Repeated("a", 31) + "&lt;\n<MEMO>" +
                                                                               Repeated("a", 31) + "&lt;b"},
        {"an entity just past NAME's end", a32 + ">", a32 + "\n<MEMO>" + a32 + "&gt;"},
        {"390 bytes fill MEMO", Repeated("ｱ", 130), Repeated("ｱ", 32) + "\n<MEMO>" + Repeated("ｱ", 130)},
        {"391 bytes: the last character goes", Repeated("ｱ", 131), Repeated("ｱ", 32) + "\n<MEMO>" + Repeated("ｱ", 130)},
        {"a character that would pass 390 bytes goes whole", Repeated("ｱ", 129) + "aｱ",
         Repeated("ｱ", 32) + "\n<MEMO>" + Repeated("ｱ", 129) + "a"},
        {"255 characters fill MEMO", Repeated("a", 255), a32 + "\n<MEMO>" + Repeated("a", 255)},
        {"256 characters: the last goes", Repeated("a", 256), a32 + "\n<MEMO>" + Repeated("a", 255)},
        {"255 entities are 255 characters, counted before they are written", Repeated("&", 256),
         Repeated("&amp;", 32) + "\n<MEMO>" + Repeated("&amp;", 255)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameText(c.description), c.expected) << c.what;
}

TEST(OfxWriterTest, EmptyAccountNumberLeavesTheTagEmpty)
{
    const std::string out = Statement({Deposit(1, "a", 1, 1)}, "");
    // An empty account number is not refused: the tag is still written, and ACCTTYPE follows it
    // directly on the same line.
    EXPECT_NE(out.find("\n<ACCTID><ACCTTYPE>SAVINGS</BANKACCTFROM><BANKTRANLIST>\n"), std::string::npos);
}

TEST(OfxWriterTest, EmptyListWritesNothing)
{
    std::string out;
    StringSink sink(out);
    BufferedWriter writer(sink);
    TransactionList list;
    // The bank is set, so the lack of records is the one reason for the empty output. Not even the
    // OFX header is written.
    list.setBank(kBank);
    WriteOfx(writer, list, ConvParam{"1"});
    // Flushing with nothing written still counts as success.
    EXPECT_TRUE(writer.flush());
    EXPECT_EQ(out, "");
}

TEST(OfxWriterTest, DateTextFollowsPrintfWidths)
{
    EXPECT_EQ(FormatOfxDate({2004, 6, 1, 9, 5, 3}, "[+9:JST]"), "20040601090503[+9:JST]");
    // Fields are neither checked nor clamped, and widths are minimums: year 12345 takes five
    // digits, year -1 becomes "  -1", and a day of 100 takes three digits.
    const Timestamp cases[] = {
        {999, 1, 2, 3, 4, 5}, {12345, 12, 31, 23, 59, 59}, {-1, -1, 100, 0, 0, 0}, {INT_MIN, INT_MAX, -10, 7, 0, -0}};
    for (const Timestamp& t : cases) {
        // Ample room: six ints of at most 11 characters each and the eight of the zone come to 74.
        char expected[128];
        std::snprintf(expected, sizeof expected, "%4d%02d%02d%02d%02d%02d[+9:JST]", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        EXPECT_EQ(FormatOfxDate(t, "[+9:JST]"), expected);
    }
}

TEST(OfxWriterTest, NumbersFollowPrintf)
{
    // Both signs at several digit counts, and the limits of 32 and 64 bits. INT64_MIN is the hard
    // one, because its magnitude does not fit in an int64_t and plain negation would overflow.
    const std::int64_t values[] = {0,       1,        -1,       7,       -7,      99,        -99,
                                   1234567, -1234567, 12345678, INT_MAX, INT_MIN, INT64_MAX, INT64_MIN};
    // The sign counts towards the width, and its place depends on the fill: -7 at width 4 is "
    // -7" with spaces but "-007" with zeros. Width 0 means no padding, and a number wider than its
    // width is never cut.
    const struct {
        int width;
        char fill;
        const char* format;
    } formats[] = {{0, ' ', "%" PRId64},
                   {4, ' ', "%4" PRId64},
                   {2, '0', "%02" PRId64},
                   {4, '0', "%04" PRId64},
                   {7, '0', "%07" PRId64}};
    for (const std::int64_t value : values) {
        for (const auto& f : formats) {
            char expected[64];
            std::snprintf(expected, sizeof expected, f.format, value);
            char actual[64];
            // FormatDecimal returns the position just past the last character, so the length comes
            // from the pointers and no terminating NUL is needed.
            char* end = FormatDecimal(actual, value, f.width, f.fill);
            EXPECT_EQ(std::string(actual, static_cast<std::size_t>(end - actual)), expected)
                << f.format << " " << value;
        }
    }
}

} // namespace

namespace {

// A long statement fills the writer's buffer many times over; every record must still appear once,
// in order, exactly as written alone.
TEST(OfxWriterTest, LongStatementKeepsEveryRecordInOrder)
{
    constexpr int kRecords = 70000; // about ten buffers' worth
    // Deposit takes a view of the name, so all names are made before the first record and the
    // vector is left alone afterwards. Growing it later could move the strings away from under any
    // view still held.
    std::vector<std::string> names;
    for (int i = 0; i < kRecords; ++i)
        names.push_back("n" + std::to_string(i));
    std::vector<Transaction> records;
    std::string expectedBody;
    for (int i = 0; i < kRecords; ++i) {
        records.push_back(Deposit(i, names[static_cast<std::size_t>(i)], i, i));
        char id[16];
        // Built with snprintf, so the expected ids do not depend on the formatter being tested: 42
        // gives 0000042.
        std::snprintf(id, sizeof id, "%07d", i);
        expectedBody += "<STMTTRN>\n<TRNTYPE>DEP\n<DTPOSTED>20240601102030[+9:JST]\n<TRNAMT>" + std::to_string(i) +
                        "\n<FITID>20240601" + id + "\n<NAME>n" + std::to_string(i) + "\n</STMTTRN>\n";
    }
    const std::string out = Statement(records, "1");
    const std::size_t begin = out.find("<STMTTRN>");
    const std::size_t end = out.find("</BANKTRANLIST>");
    // Must come before substr, which throws when its start is npos.
    ASSERT_NE(begin, std::string::npos);
    // Compared with == because EXPECT_EQ would print both texts on a mismatch, and each is about
    // eight megabytes.
    EXPECT_TRUE(out.substr(begin, end - begin) == expectedBody);
}

} // namespace

namespace {

// Everything the statement says of the bank comes from the list, which has it from the layout its
// file was read by: its identity, currency, account type, time zone and transaction ids.
TEST(OfxWriterTest, BankIsTheListsBank)
{
    // Each term differs from its counterpart in kBank, so a value that the writer did not take
    // from the list would show.
    BankTerms other;
    other.identity = {"Other & Bank", "9999", "123"};
    other.currency = "EUR";
    other.timeZone = "[+1:CET]";
    other.accountType = "CHECKING";
    // The id is made by the bank's own function, which must return the end of what it wrote. This
    // one leaves out the date, so serial 1 gives just 0000000001.
    other.fitId = [](char* out, const Transaction& record) { return FormatDecimal(out, record.serial, 10, '0'); };
    TransactionList list;
    Fill(list, {Deposit(1, "a", 1, 1)});
    // Has to follow Fill, which sets kBank itself; the other way round, the list would end up with
    // kBank again.
    list.setBank(other);
    std::string out;
    StringSink sink(out);
    BufferedWriter writer(sink);
    WriteOfx(writer, list, ConvParam{"1"});
    ASSERT_TRUE(writer.flush());
    // The pieces start with a line feed, which ties them to the start of a line. They are searched
    // for one by one, so a failure names the piece that is missing.
    for (const char* piece : {"\n<FI><ORG>Other & Bank</FI>\n", "\n<STMTRS><CURDEF>EUR\n",
                              "\n<BANKACCTFROM><BANKID>9999\n<BRANCHID>123\n<ACCTID>1<ACCTTYPE>CHECKING</BANKACCTFROM>",
                              "\n<DTSERVER>20240601102030[+1:CET]\n", "\n<DTPOSTED>20240601102030[+1:CET]\n",
                              "\n<FITID>0000000001\n"})
        EXPECT_NE(out.find(piece), std::string::npos) << piece << " in:\n" << out;
    // Finding the new values is not enough: these searches show that none of the usual bank's
    // currency, zone or account type remains elsewhere in the statement.
    EXPECT_EQ(out.find("JPY"), std::string::npos);
    EXPECT_EQ(out.find("JST"), std::string::npos);
    EXPECT_EQ(out.find("SAVINGS"), std::string::npos);
}

} // namespace
