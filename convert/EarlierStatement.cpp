#include "EarlierStatement.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/OpenFile.h"

namespace {

// Enough for a statement's fixed beginning with any plausible account number, and for its last
// transaction (a MEMO holds at most 390 bytes) with the closing balance after it.
constexpr std::size_t kHeadBytes = 2048;
constexpr std::size_t kTailBytes = 4096;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads the text piece by piece, as the writer wrote it; every step fails on anything else.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    bool take(std::string_view literal)
    {
        if (!m_text.starts_with(literal))
            return false;
        m_text.remove_prefix(literal.size());
        return true;
    }

    // The text up to `end`, which is taken too.
    bool until(std::string_view end, std::string& value)
    {
        const std::size_t at = m_text.find(end);
        if (at == std::string_view::npos)
            return false;
        value = std::string(m_text.substr(0, at));
        m_text.remove_prefix(at + end.size());
        return true;
    }

    bool number(std::int64_t& value)
    {
        std::size_t i = m_text.starts_with('-') ? 1 : 0;
        const std::size_t digitsFrom = i;
        std::uint64_t magnitude = 0;
        for (; i < m_text.size() && m_text[i] >= '0' && m_text[i] <= '9'; ++i) {
            if (i - digitsFrom >= 18)
                return false;
            magnitude = magnitude * 10 + static_cast<unsigned>(m_text[i] - '0');
        }
        if (i == digitsFrom)
            return false;
        value = digitsFrom == 1 ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        m_text.remove_prefix(i);
        return true;
    }

    // An OFX date as the writer writes a four-digit year: fourteen digits and "[+9:JST]".
    bool date(Timestamp& time)
    {
        if (m_text.size() < 14)
            return false;
        int parts[6];
        const int widths[6] = {4, 2, 2, 2, 2, 2};
        std::size_t at = 0;
        for (int p = 0; p < 6; ++p) {
            parts[p] = 0;
            for (int k = 0; k < widths[p]; ++k, ++at) {
                const char c = m_text[at];
                if (c < '0' || c > '9')
                    return false;
                parts[p] = parts[p] * 10 + (c - '0');
            }
        }
        m_text.remove_prefix(at);
        if (!take("[+9:JST]"))
            return false;
        time = {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
        return true;
    }

    std::string_view rest() const { return m_text; }

private:
    std::string_view m_text;
};

std::string Unescaped(std::string_view text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size();) {
        bool entity = false;
        for (const auto& [name, c] : {std::pair{std::string_view("&amp;"), '&'}, std::pair{std::string_view("&lt;"), '<'},
                                      std::pair{std::string_view("&gt;"), '>'}}) {
            if (text.substr(i).starts_with(name)) {
                plain += c;
                i += name.size();
                entity = true;
                break;
            }
        }
        if (!entity)
            plain += text[i++];
    }
    return plain;
}

bool ParseHead(std::string_view head, StatementEnd& end)
{
    Cursor in(head);
    Timestamp server;
    return in.take("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:UTF-8\n"
                   "CHARSET:CSUNICODE\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n<OFX>\n"
                   "<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n<DTSERVER>") &&
           in.date(server) && in.take("\n<LANGUAGE>JPN\n<FI><ORG>") && in.until("</FI>\n", end.org) &&
           in.take("</SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n"
                   "<STMTTRNRS><TRNUID>0<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n<STMTRS><CURDEF>JPY\n"
                   "<BANKACCTFROM><BANKID>") &&
           in.until("\n<BRANCHID>", end.bankId) && in.until("\n<ACCTID>", end.branchId) &&
           in.until("<ACCTTYPE>SAVINGS</BANKACCTFROM><BANKTRANLIST>\n<DTSTART>", end.accountId) &&
           end.accountId.find('\n') == std::string::npos && in.date(end.start) && in.take("\n<DTEND>");
}

bool ParseTail(std::string_view tail, StatementEnd& end)
{
    // The last transaction is the last one that begins in the tail.
    const std::string_view opening = "<STMTTRN>\n<TRNTYPE>";
    const std::size_t at = tail.rfind(opening);
    if (at == std::string_view::npos)
        return false;
    Cursor in(tail.substr(at + opening.size()));
    std::string type, rest;
    std::int64_t amount = 0;
    Timestamp asOf;
    if (!(in.until("\n<DTPOSTED>", type) && in.date(end.lastTime) && in.take("\n<TRNAMT>") && in.number(amount) &&
          in.take("\n<FITID>") && in.until("\n", end.lastFitId) && in.until("</STMTTRN>\n", rest) &&
          in.take("</BANKTRANLIST>\n<LEDGERBAL><BALAMT>") && in.number(end.closingBalance) &&
          in.take("\n<DTASOF>") && in.date(asOf) &&
          in.take("\n</LEDGERBAL>\n</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n") && in.rest().empty()))
        return false;
    // The id is the date, eight digits, and the sequence number.
    const std::string& id = end.lastFitId;
    if (id.size() < 9 || id.size() > 8 + 18 || id.find_first_not_of("0123456789") != std::string::npos)
        return false;
    end.lastSerial = 0;
    for (std::size_t i = 8; i < id.size(); ++i)
        end.lastSerial = end.lastSerial * 10 + (id[i] - '0');
    return true;
}

} // namespace

std::optional<StatementEnd> ParseStatementEnd(std::string_view head, std::string_view tail)
{
    StatementEnd end;
    if (!ParseHead(head, end) || !ParseTail(tail, end))
        return std::nullopt;
    end.accountId = Unescaped(end.accountId);
    return end;
}

std::optional<StatementEnd> ReadStatementEnd(const std::filesystem::path& ofx)
{
    // Only a regular file is read: opening a pipe would wait for a writer, and reading a device
    // would take what is meant for someone else.
    std::error_code error;
    if (!std::filesystem::is_regular_file(ofx, error))
        return std::nullopt;
    const std::unique_ptr<std::FILE, FileCloser> file(OpenFile(ofx, "rb", error));
    if (!file)
        return std::nullopt;
    const std::optional<std::uint64_t> size = filesystem_ops::RegularFileSize(file.get());
    if (!size)
        return std::nullopt;
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(*size, kHeadBytes)), '\0');
    if (std::fread(head.data(), 1, head.size(), file.get()) != head.size())
        return std::nullopt;
    std::string tail;
    if (*size <= kHeadBytes) {
        tail = head;
    } else {
        const std::uint64_t from = *size > kTailBytes ? *size - kTailBytes : 0;
        tail.resize(static_cast<std::size_t>(*size - from));
        if (std::fseek(file.get(), static_cast<long>(from), SEEK_SET) != 0 ||
            std::fread(tail.data(), 1, tail.size(), file.get()) != tail.size())
            return std::nullopt;
    }
    return ParseStatementEnd(head, tail);
}

bool SameAccount(const StatementEnd& end, const BankIdentity& bank, const ConvParam& param)
{
    return end.accountId == param.accountId && end.org == bank.org && end.bankId == bank.bankId &&
           end.branchId == bank.branchId;
}

Continuation CompareWithEarlier(const StatementEnd& end, const TransactionList& list)
{
    Continuation result;
    if (list.empty())
        return result;
    const BankOrderKey last = LastOf(end);
    const Transaction first = list.front();
    if (last < BankOrderOf(first)) {
        // Wraps rather than overflows for numbers no bank writes; such a balance is a gap either way.
        result.balanceBefore = static_cast<std::int64_t>(static_cast<std::uint64_t>(first.balance) -
                                                         static_cast<std::uint64_t>(first.amount));
        result.kind = result.balanceBefore == end.closingBalance ? Continuation::Kind::Continues
                                                                 : Continuation::Kind::Gap;
        return result;
    }
    std::size_t index = 0;
    bool seen = false;
    for (const Transaction& record : list) {
        if (!(last < BankOrderOf(record)) && !(record.time < end.start)) {
            if (!seen)
                result.first = index;
            seen = true;
            ++result.overlapCount;
        }
        ++index;
    }
    if (seen)
        result.kind = Continuation::Kind::Overlap;
    return result;
}
