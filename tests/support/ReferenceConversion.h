#pragma once

// A plain reading of the bank's file and a plain writing of the statement, each step done the
// slowest obvious way: the lines split byte by byte, the numbers read into a wider integer, every
// record kept whole with its own name, every field of the statement formatted by snprintf as the
// statement's format gives it. The converter shares the names of repeated descriptions, keeps
// records in a compact form and writes its numbers two digits at a time;
// Differences() holds all of that to this reading. Header-only and free of GoogleTest, so that a
// fuzz target can use it as well as the tests.

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BufferedWriter.h"
#include "Cp932.h"
#include "JNBTransaction.h"
#include "OfxWriter.h"
#include "StatementReader.h"
#include "TransactionList.h"

namespace reference {

struct Record {
    std::int64_t year, month, day, hour, minute, second;
    std::int64_t serial;
    std::string name; // UTF-8
    TransactionType type;
    std::int64_t amount, balance;
    std::size_t line; // 1-based line of the file
};

struct Reading {
    bool refused = false;
    std::size_t refusedLine = 0;
    std::vector<Record> records; // on a refusal, those of the lines before it
};

// A number as the bank writes it: blanks (space, 0x09-0x0D), one sign, then digits with a comma
// allowed between two of them; the first other byte ends it; no digit at all is 0. Empty when the
// value does not fit 64 bits.
inline std::optional<std::int64_t> Number(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const auto isDigit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    constexpr __int128 kBeyond = static_cast<__int128>(1) << 64; // clamped there: it can only grow
    __int128 magnitude = 0;
    for (; i < text.size(); ++i) {
        if (isDigit(i))
            magnitude = std::min<__int128>(magnitude * 10 + (text[i] - '0'), kBeyond);
        else if (!(text[i] == ',' && i > 0 && isDigit(i - 1) && isDigit(i + 1)))
            break;
    }
    const __int128 value = negative ? -magnitude : magnitude;
    if (value < INT64_MIN || value > INT64_MAX)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// The lines as a text-mode read sees them: the input ends at the first Ctrl-Z, every carriage return
// goes, a line feed ends a line, and a last line without one counts (and `unended` says so).
inline std::vector<std::string> Lines(std::string_view bytes, bool& unended)
{
    bytes = bytes.substr(0, bytes.find('\x1A'));
    std::vector<std::string> lines;
    std::string current;
    bool open = false;
    for (const char c : bytes) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
            open = false;
        } else {
            open = true;
            if (c != '\r')
                current += c;
        }
    }
    if (open)
        lines.push_back(current);
    unended = open;
    return lines;
}

// The quoted fields of a line: outside quotes a comma ends a field and a quote opens one, whose text
// runs to the next quote (or the line's end); a field opened twice keeps its later text.
struct Fields {
    std::size_t count = 1;
    bool endsInQuotes = false; // the last field opened has no closing quote
    std::vector<std::optional<std::string>> text = std::vector<std::optional<std::string>>(11);
};

inline Fields Split(const std::string& line)
{
    Fields fields;
    std::size_t field = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ',') {
            ++field;
        } else if (line[i] == '"') {
            std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                close = line.size();
                fields.endsInQuotes = true;
            }
            if (field < 11)
                fields.text[field] = line.substr(i + 1, close - i - 1);
            i = close;
        }
    }
    fields.count = field + 1;
    return fields;
}

inline bool Holds(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Shift-JIS keywords, as bytes.
inline constexpr std::string_view kInterest = "\x97\x98\x91\xA7";    // 利息
inline constexpr std::string_view kTransfer = "\x90\x55\x8D\x9E ";   // 振込 and a space
inline constexpr std::string_view kAtm = "\x82\x60\x82\x73\x82\x6C"; // ＡＴＭ, full-width

inline Reading Read(std::string_view bytes, std::string_view header)
{
    Reading reading;
    bool unended = false;
    const std::vector<std::string> lines = Lines(bytes, unended);
    if (lines.empty() || lines[0].compare(0, header.size(), header) != 0 || lines[0].size() < header.size()) {
        reading.refused = true;
        reading.refusedLine = 1;
        return reading;
    }
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty())
            continue;
        const auto refuse = [&] {
            reading.refused = true;
            reading.refusedLine = n + 1;
            return reading;
        };
        if (line.find('\0') != std::string::npos)
            return refuse();
        const Fields fields = Split(line);
        // The bank closes every quote: a file that ends inside a field was cut short.
        if (unended && n + 1 == lines.size() && fields.endsInQuotes)
            return refuse();
        if (fields.count < 11)
            return refuse();
        for (const auto& field : fields.text) {
            if (!field)
                return refuse();
        }
        Record record{};
        record.line = n + 1;
        std::int64_t* const time[] = {&record.year, &record.month,  &record.day,
                                      &record.hour, &record.minute, &record.second};
        for (int i = 0; i < 6; ++i) {
            const auto value = Number(*fields.text[i]);
            if (!value || *value < INT32_MIN || *value > INT32_MAX)
                return refuse();
            *time[i] = *value;
        }
        const auto serial = Number(*fields.text[6]);
        if (!serial)
            return refuse();
        record.serial = *serial;
        const std::string& description = *fields.text[7];
        if (fields.text[8]->empty()) {
            record.type = Holds(description, kInterest)   ? TransactionType::INT
                          : Holds(description, kTransfer) ? TransactionType::DIRECTDEP
                                                          : TransactionType::DEP;
            const auto paidIn = Number(*fields.text[9]);
            if (!paidIn)
                return refuse();
            record.amount = *paidIn;
        } else {
            record.type = Holds(description, kAtm) ? TransactionType::ATM : TransactionType::DEBIT;
            const auto paidOut = Number(*fields.text[8]);
            if (!paidOut || *paidOut == INT64_MIN)
                return refuse();
            record.amount = -*paidOut;
        }
        const auto balance = Number(*fields.text[10]);
        if (!balance)
            return refuse();
        record.balance = *balance;
        record.name = ToUtf8(description);
        reading.records.push_back(std::move(record));
    }
    return reading;
}

template <typename... Values> std::string Printf(const char* format, Values... values)
{
    char text[256];
    const int length = std::snprintf(text, sizeof text, format, values...);
    return std::string(text, static_cast<std::size_t>(length));
}

inline std::string Escaped(std::string_view text)
{
    std::string out;
    for (const char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// The description's characters: each byte that does not continue a UTF-8 sequence begins one.
inline std::vector<std::string> Characters(std::string_view text)
{
    std::vector<std::string> characters;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (characters.empty() || byte < 0x80 || byte > 0xBF)
            characters.emplace_back();
        characters.back() += c;
    }
    return characters;
}

// NAME's text: the description, or its first 32 characters and then a MEMO line with as much of the
// description as 255 characters and 390 bytes hold; each cut first, then escaped.
inline std::string NameAndMemo(std::string_view description)
{
    const std::vector<std::string> characters = Characters(description);
    if (characters.size() <= 32)
        return Escaped(description);
    std::string name;
    for (std::size_t i = 0; i < 32; ++i)
        name += characters[i];
    std::string memo;
    for (std::size_t i = 0; i < characters.size() && i < 255 && memo.size() + characters[i].size() <= 390; ++i)
        memo += characters[i];
    return Escaped(name) + "\n<MEMO>" + Escaped(memo);
}

inline std::string Date(const Record& r)
{
    return Printf("%4d%02d%02d%02d%02d%02d[+9:JST]", static_cast<int>(r.year), static_cast<int>(r.month),
                  static_cast<int>(r.day), static_cast<int>(r.hour), static_cast<int>(r.minute),
                  static_cast<int>(r.second));
}

inline std::string TypeText(TransactionType type)
{
    switch (type) {
    case TransactionType::INT:
        return "INT";
    case TransactionType::DIRECTDEP:
        return "DIRECTDEP";
    case TransactionType::DEP:
        return "DEP";
    case TransactionType::ATM:
        return "ATM";
    case TransactionType::DEBIT:
        return "DEBIT";
    default:
        return "?";
    }
}

// The whole statement of a non-empty list of records.
inline std::string Statement(const std::vector<Record>& records, std::string_view account)
{
    const Record& first = records.front();
    const Record& last = records.back();
    std::string out = "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:UTF-8\n"
                      "CHARSET:CSUNICODE\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n"
                      "<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n<DTSERVER>" +
                      Date(last) +
                      "\n<LANGUAGE>JPN\n<FI><ORG>Japan Net Bank</FI>\n</SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n"
                      "<STMTTRNRS><TRNUID>0<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n<STMTRS><CURDEF>JPY\n"
                      "<BANKACCTFROM><BANKID>0033\n<BRANCHID>001\n<ACCTID>" +
                      Escaped(account) + "<ACCTTYPE>SAVINGS</BANKACCTFROM><BANKTRANLIST>\n<DTSTART>" + Date(first) +
                      "\n<DTEND>" + Date(last) + "\n";
    for (const Record& r : records) {
        out += "<STMTTRN>\n<TRNTYPE>" + TypeText(r.type) + "\n<DTPOSTED>" + Date(r) + "\n<TRNAMT>" +
               Printf("%" PRId64, r.amount) + "\n<FITID>" +
               Printf("%04d%02d%02d%07" PRId64, static_cast<int>(r.year), static_cast<int>(r.month),
                      static_cast<int>(r.day), r.serial) +
               "\n<NAME>" + NameAndMemo(r.name) + "\n</STMTTRN>\n";
    }
    out += "</BANKTRANLIST>\n<LEDGERBAL><BALAMT>" + Printf("%" PRId64, last.balance) + "\n<DTASOF>" + Date(last) +
           "\n</LEDGERBAL>\n</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
    return out;
}

// A source that does not tell its size, as a pipe does not.
class UnsizedSource : public MemorySource {
public:
    using MemorySource::MemorySource;
    std::optional<std::uint64_t> sizeHint() const override { return std::nullopt; }
};

struct Way {
    std::size_t blockSize = TextModeReader::kDefaultBlockSize;
    bool sized = true; // the source tells its size
    std::size_t writerCapacity = std::size_t{1} << 20;
};

// Reads `bytes` into `list` (which may have read other files before) and writes its statement, then
// does the same by the plain reading: empty when both give the same records and the same bytes, or
// refuse the file on the same line; otherwise the first difference.
inline std::string Differences(TransactionList& list, std::string_view bytes, std::string_view account, Way way = {})
{
    const Reading expected = Read(bytes, JNBTransaction().Header());
    MemorySource sized(bytes);
    UnsizedSource unsized(bytes);
    const ConvertStatus status = ::Read(way.sized ? static_cast<ByteSource&>(sized) : unsized, list, way.blockSize);
    if (expected.refused || !status.ok()) {
        if (status.error != ConvertError::BadFormat || !expected.refused)
            return "refused by one reading only: " + status.reason;
        if (status.line != expected.refusedLine)
            return "refused on line " + std::to_string(status.line) + " instead of " +
                   std::to_string(expected.refusedLine);
        if (list.size() != expected.records.size())
            return "a refusal keeps " + std::to_string(list.size()) + " records instead of " +
                   std::to_string(expected.records.size());
        return {};
    }
    if (list.size() != expected.records.size())
        return std::to_string(list.size()) + " records instead of " + std::to_string(expected.records.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Transaction got = list.at(i);
        const Record& want = expected.records[i];
        const std::string at = "record " + std::to_string(i) + " (line " + std::to_string(want.line) + "): ";
        if (got.time.year != want.year || got.time.month != want.month || got.time.day != want.day ||
            got.time.hour != want.hour || got.time.minute != want.minute || got.time.second != want.second)
            return at + "another time";
        if (got.serial != want.serial)
            return at + "sequence number " + std::to_string(got.serial) + " instead of " + std::to_string(want.serial);
        if (got.name != want.name)
            return at + "name \"" + std::string(got.name) + "\" instead of \"" + want.name + "\"";
        if (got.type != want.type)
            return at + "kind " + TypeText(got.type) + " instead of " + TypeText(want.type);
        if (got.amount != want.amount || got.balance != want.balance)
            return at + "another amount or balance";
        if (list.lineOf(i) != want.line)
            return at + "line " + std::to_string(list.lineOf(i));
    }
    if (list.empty())
        return {};
    std::string statement;
    StringSink sink(statement);
    BufferedWriter writer(sink, way.writerCapacity);
    WriteOfx(writer, list, ConvParam{std::string(account)});
    if (!writer.flush())
        return "writing into memory failed";
    const std::string wanted = Statement(expected.records, account);
    if (statement != wanted) {
        std::size_t at = 0;
        while (at < statement.size() && at < wanted.size() && statement[at] == wanted[at])
            ++at;
        const std::size_t from = wanted.rfind('\n', at) == std::string::npos ? 0 : wanted.rfind('\n', at) + 1;
        return "the statements differ at byte " + std::to_string(at) + ": \"" + statement.substr(from, at - from + 24) +
               "\" instead of \"" + wanted.substr(from, at - from + 24) + "\"";
    }
    return {};
}

} // namespace reference
