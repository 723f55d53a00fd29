#include "OfxWriter.h"

#include "Description.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Writes fixed text; a literal's size is known where this is inlined, so the copy is a few moves.
char* Put(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// "00" to "99", so that a value below 100 is written as one copy of two bytes.
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

char* PutTwoDigits(char* out, std::uint32_t value)
{
    std::memcpy(out, kDigitPairs + 2 * value, 2);
    return out + 2;
}

bool IsTwoDigit(std::int32_t value)
{
    return static_cast<std::uint32_t>(value) <= 99;
}

constexpr std::size_t kOfxDateCapacity = 6 * 20 + 8;

// The bank's dates: a four-digit year and two-digit fields, whose text printf's widths do not change.
bool IsPlainDate(const Timestamp& time)
{
    return time.year >= 1000 && time.year <= 9999 && IsTwoDigit(time.month) && IsTwoDigit(time.day) &&
           IsTwoDigit(time.hour) && IsTwoDigit(time.minute) && IsTwoDigit(time.second);
}

// The date of a plain timestamp, two digits at a time.
char* FormatPlainDate(char* out, const Timestamp& time)
{
    out = PutTwoDigits(out, static_cast<std::uint32_t>(time.year) / 100);
    out = PutTwoDigits(out, static_cast<std::uint32_t>(time.year) % 100);
    out = PutTwoDigits(out, static_cast<std::uint32_t>(time.month));
    out = PutTwoDigits(out, static_cast<std::uint32_t>(time.day));
    out = PutTwoDigits(out, static_cast<std::uint32_t>(time.hour));
    out = PutTwoDigits(out, static_cast<std::uint32_t>(time.minute));
    out = PutTwoDigits(out, static_cast<std::uint32_t>(time.second));
    return Put(out, "[+9:JST]");
}

char* FormatOfxDate(char* out, const Timestamp& time)
{
    if (IsPlainDate(time))
        return FormatPlainDate(out, time);
    out = FormatDecimal(out, time.year, 4, ' ');
    out = FormatDecimal(out, time.month, 2, '0');
    out = FormatDecimal(out, time.day, 2, '0');
    out = FormatDecimal(out, time.hour, 2, '0');
    out = FormatDecimal(out, time.minute, 2, '0');
    out = FormatDecimal(out, time.second, 2, '0');
    return Put(out, "[+9:JST]");
}

constexpr std::size_t kFitIdCapacity = 4 * 20;

char* FormatFitId(char* out, const Transaction& record)
{
    out = FormatDecimal(out, record.time.year, 4, '0');
    out = FormatDecimal(out, record.time.month, 2, '0');
    out = FormatDecimal(out, record.time.day, 2, '0');
    return FormatDecimal(out, record.serial, 7, '0');
}

void PutOfxDate(BufferedWriter& out, const Timestamp& time)
{
    char text[kOfxDateCapacity];
    out.put(std::string_view(text, static_cast<std::size_t>(FormatOfxDate(text, time) - text)));
}

// Writes text with OFX's reserved characters as entities.
void PutEscaped(BufferedWriter& out, std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
        const char* const special = std::find_if(p, end, [](char c) { return c == '&' || c == '<' || c == '>'; });
        out.put(std::string_view(p, static_cast<std::size_t>(special - p)));
        if (special == end)
            return;
        out.put(*special == '&'   ? std::string_view("&amp;")
                : *special == '<' ? std::string_view("&lt;")
                                  : std::string_view("&gt;"));
        p = special + 1;
    }
}

// The description as NAME's text and, where NAME cannot hold it whole, a MEMO line after it.
void PutDescription(BufferedWriter& out, std::string_view description)
{
    const DescriptionFields fields = SplitDescription(description);
    PutEscaped(out, fields.name);
    if (fields.memo.empty())
        return;
    out.put("\n<MEMO>");
    PutEscaped(out, fields.memo);
}

// The longest text of a record before its name: the fixed text, the longest type name and every
// number at its widest.
constexpr std::size_t kRecordHeadCapacity = 64 + 9 + kOfxDateCapacity + 20 + kFitIdCapacity;

// A record's text up to its name, its fields formatted between their fixed neighbours. The id of a
// plain date begins with the date's own first eight digits, which are copied.
char* FormatRecordHead(char* out, const Transaction& record)
{
    out = Put(out, "<STMTTRN>\n<TRNTYPE>");
    out = Put(out, TypeName(record));
    out = Put(out, "\n<DTPOSTED>");
    const char* const date = out;
    const bool plainDate = IsPlainDate(record.time);
    out = plainDate ? FormatPlainDate(out, record.time) : FormatOfxDate(out, record.time);
    out = Put(out, "\n<TRNAMT>");
    out = FormatDecimal(out, record.amount);
    out = Put(out, "\n<FITID>");
    if (plainDate && static_cast<std::uint64_t>(record.serial) <= 9999999) {
        const auto serial = static_cast<std::uint32_t>(record.serial);
        std::memcpy(out, date, 8);
        out[8] = static_cast<char>('0' + serial / 1000000);
        out = PutTwoDigits(out + 9, serial / 10000 % 100);
        out = PutTwoDigits(out, serial / 100 % 100);
        out = PutTwoDigits(out, serial % 100);
    } else {
        out = FormatFitId(out, record);
    }
    return Put(out, "\n<NAME>");
}

void PutTransaction(BufferedWriter& out, const Transaction& record)
{
    char head[kRecordHeadCapacity];
    out.put(std::string_view(head, static_cast<std::size_t>(FormatRecordHead(head, record) - head)));
    PutDescription(out, record.name);
    out.put("\n</STMTTRN>\n");
}

} // namespace

std::string_view TypeName(TransactionType type)
{
    static constexpr std::string_view kNames[] = {"INT",  "DIV", "DIRECTDEP", "DEP",  "PAYMENT",
                                                  "CASH", "ATM", "CHECK",     "DEBIT"};
    return kNames[static_cast<std::size_t>(type)];
}

std::string FormatOfxDate(const Timestamp& time)
{
    char text[kOfxDateCapacity];
    return std::string(text, FormatOfxDate(text, time));
}

std::string FitId(const Transaction& record)
{
    char id[kFitIdCapacity];
    return std::string(id, FormatFitId(id, record));
}

void WriteOfx(BufferedWriter& out, const TransactionList& list, const ConvParam& param)
{
    if (list.empty())
        return;
    const Transaction first = list.front();
    const Transaction last = list.back();

    out.put("OFXHEADER:100\n"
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
            "<DTSERVER>");
    PutOfxDate(out, last.time);
    out.put("\n<LANGUAGE>JPN\n"
            "<FI><ORG>Japan Net Bank</FI>\n"
            "</SONRS></SIGNONMSGSRSV1>\n"
            "<BANKMSGSRSV1>\n"
            "<STMTTRNRS><TRNUID>0<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n"
            "<STMTRS><CURDEF>JPY\n"
            "<BANKACCTFROM><BANKID>0033\n"
            "<BRANCHID>001\n"
            "<ACCTID>");
    PutEscaped(out, param.accountId);
    out.put("<ACCTTYPE>SAVINGS</BANKACCTFROM><BANKTRANLIST>\n"
            "<DTSTART>");
    PutOfxDate(out, first.time);
    out.put("\n<DTEND>");
    PutOfxDate(out, last.time);
    out.put('\n');

    for (const Transaction& record : list)
        PutTransaction(out, record);

    out.put("</BANKTRANLIST>\n"
            "<LEDGERBAL><BALAMT>");
    out.putDecimal(last.balance);
    out.put("\n<DTASOF>");
    PutOfxDate(out, last.time);
    out.put("\n</LEDGERBAL>\n"
            "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n");
}
