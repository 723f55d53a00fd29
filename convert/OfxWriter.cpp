#include "OfxWriter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kOfxDateCapacity = 6 * 20 + 8;

char* FormatOfxDate(char* out, const Timestamp& time)
{
    out = FormatDecimal(out, time.year, 4, ' ');
    out = FormatDecimal(out, time.month, 2, '0');
    out = FormatDecimal(out, time.day, 2, '0');
    out = FormatDecimal(out, time.hour, 2, '0');
    out = FormatDecimal(out, time.minute, 2, '0');
    out = FormatDecimal(out, time.second, 2, '0');
    std::memcpy(out, "[+9:JST]", 8);
    return out + 8;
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

void PutTransaction(BufferedWriter& out, const Transaction& record)
{
    out.put("<STMTTRN>\n<TRNTYPE>");
    out.put(TypeName(record));
    out.put("\n<DTPOSTED>");
    PutOfxDate(out, record.time);
    out.put("\n<TRNAMT>");
    out.putDecimal(record.amount);
    out.put("\n<FITID>");
    char id[kFitIdCapacity];
    out.put(std::string_view(id, static_cast<std::size_t>(FormatFitId(id, record) - id)));
    out.put("\n<NAME>");
    PutEscaped(out, record.name);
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
