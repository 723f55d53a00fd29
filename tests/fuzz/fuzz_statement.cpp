// A whole bank file's bytes in, the statement out, all in memory. Beyond surviving any input, the
// reader must either refuse the file with a known error or keep exactly one record per non-empty data
// line, and the statement must carry every record, well-formed, the same way every time; and it must
// be what the plain reading and writing of tests/support/ReferenceConversion.h makes of the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "BufferedWriter.h"
#include "ConvertStatement.h"
#include "FuzzChecks.h"
#include "JNBTransaction.h"
#include "OfxWriter.h"
#include "ReferenceConversion.h"
#include "StatementChecks.h"
#include "StatementReader.h"
#include "TransactionList.h"

using fuzzchecks::CheckOfxText;
using fuzzchecks::Require;

namespace {

// Chosen by the input's size rather than by one of its bytes, so the file's bytes mean the same as
// they would on disk. They cover the empty account, OFX's reserved characters and multi-byte UTF-8.
constexpr std::string_view kAccounts[] = {"", "1234567", "a&b<c>d", "ｱｶｳﾝﾄ&"};

constexpr std::string_view kStatementStart = "OFXHEADER:100\n";
constexpr std::string_view kStatementEnd = "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";

// The lines of the file as a text-mode read sees them, worked out here byte by byte without the
// reader's code: the input ends at the first Ctrl-Z, carriage returns vanish, line feeds end lines and
// a last line without one still counts.
struct FileLines {
    std::size_t count = 0;                 // all lines, the header included
    std::string firstLine;                 // without its carriage returns
    std::vector<std::size_t> nonEmptyData; // 1-based numbers of the non-empty lines after the header
};

FileLines SplitTextMode(std::string_view bytes)
{
    FileLines lines;
    bytes = bytes.substr(0, bytes.find('\x1A'));
    std::string current;
    auto endLine = [&] {
        ++lines.count;
        if (lines.count == 1)
            lines.firstLine = current;
        else if (!current.empty())
            lines.nonEmptyData.push_back(lines.count);
        current.clear();
    };
    for (const char c : bytes) {
        if (c == '\n')
            endLine();
        else if (c != '\r')
            current += c;
    }
    if (!bytes.empty() && bytes.back() != '\n')
        endLine();
    return lines;
}

std::string WriteStatement(const TransactionList& list, const ConvParam& param, std::size_t bufferCapacity)
{
    std::string out;
    StringSink sink(out);
    BufferedWriter writer(sink, bufferCapacity);
    WriteOfx(writer, list, param);
    Require(writer.flush(), "writing into memory failed");
    return out;
}

// A refusal names the header's line or a data line that holds something (an empty line is skipped,
// never refused), and keeps the records of the lines before it.
void CheckRefusal(const ConvertStatus& status, const TransactionList& list, const FileLines& lines)
{
    Require(status.error == ConvertError::BadFormat,
            "a file from memory is refused with an error other than BadFormat");
    Require(!status.reason.empty(), "a refusal gives no reason");
    Require(!MessageFor(status.error).empty(), "a refusal has no message for the user");
    Require(status.line >= 1, "a refusal names no line");
    if (status.line == 1) {
        Require(list.empty(), "a file refused at its header keeps records");
        return;
    }
    const auto refused = std::find(lines.nonEmptyData.begin(), lines.nonEmptyData.end(), status.line);
    Require(refused != lines.nonEmptyData.end(), "a refusal names an empty line or one beyond the file's end");
    Require(list.size() == static_cast<std::size_t>(refused - lines.nonEmptyData.begin()),
            "a refused file does not keep exactly the records of the lines before the refused one");
}

void CheckRecordLines(const TransactionList& list, const FileLines& lines)
{
    Require(lines.firstLine.starts_with(JNBTransaction().Header()), "a file without the bank's header was read");
    Require(list.size() == lines.nonEmptyData.size(), "records and non-empty data lines differ in number");
    for (std::size_t i = 0; i < list.size(); ++i)
        Require(list.lineOf(i) == lines.nonEmptyData[i], "a record names the wrong line");
}

std::vector<std::string_view> SplitOnLineFeeds(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void CheckAccount(std::string_view line, std::string_view account)
{
    constexpr std::string_view kOpen = "<ACCTID>";
    constexpr std::string_view kNext = "<ACCTTYPE>";
    const std::size_t end = line.find(kNext);
    Require(end != std::string_view::npos, "the ACCTID line has no ACCTTYPE after it");
    const std::string plain =
        CheckOfxText(line.substr(kOpen.size(), end - kOpen.size()), "the account number is not clean OFX text");
    Require(plain == account, "the account number is not the one given");
}

void CheckStatement(std::string_view statement, std::size_t records, std::string_view account)
{
    Require(statement.starts_with(kStatementStart), "the statement does not begin with its header");
    Require(statement.ends_with(kStatementEnd), "the statement does not end with its closing tags");
    Require(statement.find('\r') == std::string_view::npos, "the statement holds a carriage return");

    std::size_t transactions = 0, names = 0, accounts = 0;
    for (const std::string_view line : SplitOnLineFeeds(statement)) {
        if (line == "<STMTTRN>") {
            ++transactions;
        } else if (line.starts_with("<NAME>")) {
            ++names;
            CheckOfxText(line.substr(6), "a NAME is not clean OFX text");
        } else if (line.starts_with("<MEMO>")) {
            CheckOfxText(line.substr(6), "a MEMO is not clean OFX text");
        } else if (line.starts_with("<ACCTID>")) {
            ++accounts;
            CheckAccount(line, account);
        }
    }
    Require(transactions == records, "STMTTRN blocks and records differ in number");
    Require(names == records, "NAME lines and records differ in number");
    Require(accounts == 1, "the statement does not hold exactly one ACCTID");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ConvParam param{std::string(kAccounts[size % std::size(kAccounts)])};
    const FileLines lines = SplitTextMode(bytes);

    TransactionList list;
    MemorySource source(bytes);
    const ConvertStatus status = Read(source, list);

    // The same bytes again, into a fresh list through small blocks, so that every block boundary of
    // the reader is crossed somewhere: the outcome may not change.
    TransactionList again;
    MemorySource sourceAgain(bytes);
    const ConvertStatus statusAgain = Read(sourceAgain, again, 1 + size % 61);
    Require(statusAgain.error == status.error && statusAgain.line == status.line &&
                statusAgain.reason == status.reason && again.size() == list.size(),
            "the same bytes read through small blocks give another outcome");

    // The same bytes by the plain reading and writing, read through blocks of another size, from a
    // source that tells its size or not, and written through a buffer of another size.
    TransactionList compared;
    const std::string difference = reference::Differences(
        compared, bytes, param.accountId,
        {.blockSize = 1 + size % 97, .sized = size % 2 == 0, .writerCapacity = 64 + size % 1000});
    if (!difference.empty()) {
        std::fprintf(stderr, "%s\n", difference.c_str());
        fuzzchecks::Fail("the conversion differs from the plain reading and writing");
    }

    if (!status.ok()) {
        CheckRefusal(status, list, lines);
        return 0;
    }
    CheckRecordLines(list, lines);
    if (list.empty())
        return 0;

    const std::string statement = WriteStatement(list, param, std::size_t{1} << 20);
    CheckStatement(statement, list.size(), param.accountId);

    // Through the smallest buffer, every block boundary of the writer is crossed somewhere: not one
    // byte may change.
    Require(WriteStatement(again, param, 64) == statement, "the same bytes give a different statement");

    // The integrity checks only report; they must survive any records and name real lines.
    const StatementCheckResult checks = ::CheckStatement(list);
    for (const StatementWarning& warning : checks.warnings) {
        Require(std::find(lines.nonEmptyData.begin(), lines.nonEmptyData.end(), warning.line) !=
                    lines.nonEmptyData.end(),
                "a warning names a line that holds no record");
    }
    return 0;
}
