#include "EarlierStatement.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "OfxText.h"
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

    // An OFX date as the writer writes a four-digit year: fourteen digits and the bank's time zone.
    bool date(std::string_view zone, Timestamp& time)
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
        if (!take(zone.substr(0, kTimeZoneCapacity)))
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

bool ParseHead(std::string_view head, const BankTerms& bank, StatementEnd& end)
{
    using namespace ofx_text;
    Cursor in(head);
    Timestamp server;
    // The account number runs up to the account type and what follows it, as the writer escapes
    // every "<" in it.
    const std::string afterAccountId = std::string(kBeforeAccountType) + std::string(bank.accountType) +
                                       std::string(kBeforeStart);
    return in.take(kHeader) && in.date(bank.timeZone, server) && in.take(kBeforeOrg) &&
           in.until(kBeforeCurrency, end.org) && in.take(bank.currency) && in.take(kBeforeBankId) &&
           in.until(kBeforeBranchId, end.bankId) && in.until(kBeforeAccountId, end.branchId) &&
           in.until(afterAccountId, end.accountId) && end.accountId.find('\n') == std::string::npos &&
           in.date(bank.timeZone, end.start) && in.take(kBeforeEnd);
}

bool ParseTail(std::string_view tail, const BankTerms& bank, StatementEnd& end)
{
    using namespace ofx_text;
    // The last transaction is the last one that begins in the tail.
    const std::size_t at = tail.rfind(kBeforeType);
    if (at == std::string_view::npos)
        return false;
    Cursor in(tail.substr(at + kBeforeType.size()));
    std::string type, rest;
    std::int64_t amount = 0;
    Timestamp asOf;
    if (!(in.until(kBeforePosted, type) && in.date(bank.timeZone, end.lastTime) && in.take(kBeforeAmount) &&
          in.number(amount) && in.take(kBeforeFitId) && in.until("\n", end.lastFitId) &&
          in.until(kAfterTransaction, rest) && in.take(kBeforeBalance) && in.number(end.closingBalance) &&
          in.take(kBeforeAsOf) && in.date(bank.timeZone, asOf) && in.take(kTrailer) && in.rest().empty()))
        return false;
    // Where the transaction stands in the bank's order, by the bank's rule of its ids.
    const std::optional<std::int64_t> serial = bank.serialOfFitId(end.lastFitId);
    if (!serial)
        return false;
    end.lastSerial = *serial;
    return true;
}

// Whether `end` is a statement for the same account at the same bank as the new one.
bool SameAccount(const StatementEnd& end, const BankIdentity& bank, const ConvParam& param)
{
    return end.accountId == param.accountId && end.org == bank.org && end.bankId == bank.bankId &&
           end.branchId == bank.branchId;
}

} // namespace

std::optional<StatementEnd> ParseEarlierStatement(std::string_view head, std::string_view tail, const BankTerms& bank,
                                                  const ConvParam& param)
{
    StatementEnd end;
    if (!ParseHead(head, bank, end) || !ParseTail(tail, bank, end))
        return std::nullopt;
    end.accountId = Unescaped(end.accountId);
    if (!SameAccount(end, bank.identity, param))
        return std::nullopt;
    return end;
}

std::optional<StatementEnd> ReadEarlierStatement(const std::filesystem::path& ofx, const BankTerms& bank,
                                                 const ConvParam& param)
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
    return ParseEarlierStatement(head, tail, bank, param);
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
