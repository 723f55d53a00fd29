#include "OfxWriter.h"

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

void PutOfxDate(BufferedWriter& out, const Timestamp& time)
{
    char text[kOfxDateCapacity];
    out.put(std::string_view(text, static_cast<std::size_t>(FormatOfxDate(text, time) - text)));
}

// Writes text with OFX's reserved characters as entities.
void PutEscaped(BufferedWriter& out, std::string_view text)
{
    for (;;) {
        const std::size_t special = text.find_first_of("&<>");
        out.put(text.substr(0, special));
        if (special == std::string_view::npos)
            return;
        switch (text[special]) {
        case '&':
            out.put("&amp;");
            break;
        case '<':
            out.put("&lt;");
            break;
        default:
            out.put("&gt;");
            break;
        }
        text.remove_prefix(special + 1);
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
    out.putDecimal(record.time.year, 4, '0');
    out.putDecimal(record.time.month, 2, '0');
    out.putDecimal(record.time.day, 2, '0');
    out.putDecimal(record.serial, 7, '0');
    out.put("\n<NAME>");
    PutEscaped(out, record.name);
    out.put("\n</STMTTRN>\n");
}

} // namespace

std::string_view TypeName(TransactionType type)
{
    static constexpr std::string_view kNames[] = {"INT",     "DIV",  "DIRECTDEP", "DEP",  "PAYMENT",
                                                  "CASH",    "ATM",  "CHECK",     "DEBIT"};
    return kNames[static_cast<std::size_t>(type)];
}

std::string FormatOfxDate(const Timestamp& time)
{
    char text[kOfxDateCapacity];
    return std::string(text, FormatOfxDate(text, time));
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
