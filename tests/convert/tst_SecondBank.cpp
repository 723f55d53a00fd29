// A second bank is one layout file (HoshizoraBank.h) and one entry in the list of layouts: its file
// reads, its statement is in its terms as a real OFX reader sees them, and its checks and reasons
// speak of its columns and ids, while the first bank's files read as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "EarlierStatement.h"
#include "HoshizoraBank.h"
#include "JNBTransaction.h"
#include "OfxWriter.h"
#include "StatementChecks.h"
#include "StatementReader.h"
#include "TestSupport.h"
#include "TransactionList.h"

using namespace testsupport;

namespace {

const JNBTransaction kJnb;
const HoshizoraBank kHoshizora;
const BankLayout* const kLayouts[] = {&kJnb, &kHoshizora};

ConvertStatus ReadWithBoth(const std::string& file, TransactionList& list)
{
    MemorySource source(file);
    return Read(source, list, kLayouts);
}

std::string Statement(const TransactionList& list)
{
    std::string out;
    StringSink sink(out);
    BufferedWriter writer(sink);
    WriteOfx(writer, list, ConvParam{"55-123"});
    EXPECT_TRUE(writer.flush());
    return out;
}

TEST(SecondBankTest, ItsFileReadsIntoItsRecordsAndTerms)
{
    TransactionList list;
    ASSERT_TRUE(ReadWithBoth(ReadFile(ZUMBREL_DATA "/hoshizora.csv"), list).ok());
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.bank().identity.org, "Hoshizora Bank");
    const Transaction first = list.at(0);
    EXPECT_EQ(first.time, (Timestamp{2024, 6, 1, 9, 15, 0}));
    EXPECT_EQ(first.serial, 1001);
    EXPECT_EQ(first.name, "振込　ホシゾラ商事");
    EXPECT_EQ(first.type, TransactionType::DIRECTDEP);
    EXPECT_EQ(first.amount, 250000);
    EXPECT_EQ(list.at(1).type, TransactionType::ATM);
    EXPECT_EQ(list.at(1).amount, -20000);
    EXPECT_EQ(list.at(2).type, TransactionType::PAYMENT);
    EXPECT_EQ(list.at(3).balance, 1212960);

    const std::string statement = Statement(list);
    for (const char* piece :
         {"<FI><ORG>Hoshizora Bank</FI>\n", "<STMTRS><CURDEF>USD\n", "<BANKID>9901\n<BRANCHID>100\n",
          "<ACCTID>55-123<ACCTTYPE>CHECKING</BANKACCTFROM>", "<DTPOSTED>20240601091500[-5:EST]\n",
          "<TRNTYPE>PAYMENT\n", "<FITID>HZ20240601-001001\n"})
        EXPECT_NE(statement.find(piece), std::string::npos) << piece << " in:\n" << statement;

    // The fixture's last line repeats the one above it, and the warning says so in this bank's words.
    const StatementCheckResult checks = CheckStatement(list);
    ASSERT_EQ(checks.warnings.size(), 1u);
    EXPECT_EQ(checks.warnings[0].line, 5u);
    EXPECT_EQ(checks.warnings[0].text,
              "the day 20240603 and transaction number 1003 are the same as on line 4, so the transaction id (FITID) "
              "HZ20240603-001003 repeats; importers will take one of them for a duplicate");
}

// libofx, which most finance applications read statements with, takes the second bank's terms.
TEST(SecondBankTest, AnOfxReaderTakesItsStatement)
{
    SKIP_ON_WINDOWS("libofx's ofxdump is a Linux program");
    if (std::system("command -v ofxdump >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ofxdump (Debian package ofx) is not installed";
    TransactionList list;
    ASSERT_TRUE(ReadWithBoth(ReadFile(ZUMBREL_DATA "/hoshizora.csv"), list).ok());
    TempDir dir;
    WriteFile(dir / "statement.ofx", Statement(list));
    const std::string command = "ofxdump '" + (dir / "statement.ofx").string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string dump;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        dump.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << dump;
    for (const char* piece : {"Currency: USD", "Account type: CHECKING", "Financial institution's ID for this "
                              "transaction: HZ20240601-001001", "Account ID: 9901 100 55-123"})
        EXPECT_NE(dump.find(piece), std::string::npos) << piece << " in:\n" << dump;
}

// A statement of the second bank, at the place of the next one, is read back in its terms: its time
// zone, currency and account type, and its last transaction's place in the order from its id by the
// bank's own rule. In the first bank's terms it is no earlier statement.
TEST(SecondBankTest, ItsEarlierStatementIsReadBack)
{
    TransactionList list;
    ASSERT_TRUE(ReadWithBoth(ReadFile(ZUMBREL_DATA "/hoshizora.csv"), list).ok());
    TempDir dir;
    WriteFile(dir / "statement.ofx", Statement(list));
    const ConvParam param{"55-123"};

    const std::optional<StatementEnd> end = ReadEarlierStatement(dir / "statement.ofx", list.bank(), param);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->org, "Hoshizora Bank");
    EXPECT_EQ(end->accountId, "55-123");
    EXPECT_EQ(end->start, list.front().time);
    EXPECT_EQ(end->lastTime, list.back().time);
    EXPECT_EQ(end->lastFitId, "HZ20240603-001003");
    EXPECT_EQ(end->lastSerial, 1003);
    EXPECT_EQ(end->closingBalance, 1212960);

    EXPECT_FALSE(ReadEarlierStatement(dir / "statement.ofx", kJnb.Terms(), param).has_value());
    EXPECT_FALSE(ReadEarlierStatement(dir / "statement.ofx", list.bank(), ConvParam{"55-124"}).has_value());
}

// Each bank's rule leads from an id it wrote back to the record's sequence number, whatever its
// width, and gives nothing for text it does not write, the other bank's ids among them.
TEST(SecondBankTest, EachBanksIdsLeadBackToTheirSequenceNumbers)
{
    const BankTerms& jnb = kJnb.Terms();
    const BankTerms& hoshizora = kHoshizora.Terms();
    for (const BankTerms* bank : {&jnb, &hoshizora}) {
        for (const std::int64_t serial : {0LL, 7LL, 1234567LL, 123456789012LL}) {
            Transaction record;
            record.time = {2024, 6, 3, 18, 30, 5};
            record.serial = serial;
            const std::string id = FitId(record, *bank);
            EXPECT_EQ(bank->serialOfFitId(id), serial) << id;
        }
    }
    for (const char* id : {"", "20240603", "2024060300000x7", "HZ20240603-001003", "HZ20240603001003"})
        EXPECT_EQ(jnb.serialOfFitId(id), std::nullopt) << id;
    for (const char* id : {"", "HZ20240603-", "HZ2024060-001003", "202406030001003", "HZ20240603-00100x"})
        EXPECT_EQ(hoshizora.serialOfFitId(id), std::nullopt) << id;
}

// A refusal names the second bank's own column.
TEST(SecondBankTest, ItsReasonsNameItsColumns)
{
    std::string file = ReadFile(ZUMBREL_DATA "/hoshizora.csv");
    file += "\"20240604\",\"080000\",\"1004\",\"x\",\"99999999999999999999\",\"0\"\r\n";
    TransactionList list;
    const ConvertStatus status = ReadWithBoth(file, list);
    EXPECT_EQ(status.error, ConvertError::BadFormat);
    EXPECT_EQ(status.line, 6u);
    EXPECT_EQ(status.reason, "the amount is out of range");
}

// The first bank's files read as they did, with the second bank in the list; without it, the second
// bank's file is no bank's.
TEST(SecondBankTest, TheListChoosesByTheHeader)
{
    TransactionList both;
    ASSERT_TRUE(ReadWithBoth(ReadFile(ZUMBREL_SAMPLE), both).ok());
    TransactionList known;
    const std::string sample = ReadFile(ZUMBREL_SAMPLE);
    MemorySource source(sample);
    ASSERT_TRUE(Read(source, known).ok());
    EXPECT_EQ(both.bank().identity.org, "Japan Net Bank");
    EXPECT_EQ(Statement(both), Statement(known));

    TransactionList list;
    const std::string file = ReadFile(ZUMBREL_DATA "/hoshizora.csv");
    MemorySource hoshizora(file);
    const ConvertStatus status = Read(hoshizora, list);
    EXPECT_EQ(status.error, ConvertError::BadFormat);
    EXPECT_EQ(status.reason, "the first line is not the bank's header");
}

} // namespace
