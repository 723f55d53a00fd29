#include "OfxWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "OfxText.h"

namespace {

// Writes fixed text; a literal's size is known where this is inlined, so the copy is a few moves.
char* Put(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

constexpr std::size_t kOfxDateCapacity = 6 * 20 + kTimeZoneCapacity;

char* FormatOfxDate(char* out, const Timestamp& time, std::string_view zone)
{
    out = FormatDecimal(out, time.year, 4, ' ');
    out = FormatDecimal(out, time.month, 2, '0');
    out = FormatDecimal(out, time.day, 2, '0');
    out = FormatDecimal(out, time.hour, 2, '0');
    out = FormatDecimal(out, time.minute, 2, '0');
    out = FormatDecimal(out, time.second, 2, '0');
    return Put(out, zone.substr(0, kTimeZoneCapacity));
}

void PutOfxDate(BufferedWriter& out, const Timestamp& time, std::string_view zone)
{
    out.putFormatted(kOfxDateCapacity, [&](char* text) { return FormatOfxDate(text, time, zone); });
}

// Writes text with OFX's reserved characters as entities.
void PutEscaped(BufferedWriter& out, std::string_view text)
{
    // Each turn writes the run before a reserved character, then its entity: "A&B" goes out as
    // "A", "&amp;", "B". Searching bytes is enough for UTF-8, whose multi-byte characters hold no
    // ASCII bytes.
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

// The longest text of a record before its name: the fixed text, the longest type name and every
// number at its widest.
constexpr std::size_t kRecordHeadCapacity = 64 + 9 + kOfxDateCapacity + 20 + kFitIdCapacity;

// A record's text up to its name, its fields formatted between their fixed neighbours.
char* FormatRecordHead(char* out, const Transaction& record, const BankTerms& bank)
{
    out = Put(out, ofx_text::kBeforeType);
    out = Put(out, TypeName(record));
    out = Put(out, ofx_text::kBeforePosted);
    out = FormatOfxDate(out, record.time, bank.timeZone);
    out = Put(out, ofx_text::kBeforeAmount);
    out = FormatDecimal(out, record.amount);
    out = Put(out, ofx_text::kBeforeFitId);
    out = bank.fitId(out, record);
    return Put(out, "\n");
}

// The record's description as its NAME and, where NAME cannot hold it whole, a MEMO line after it,
// as the list worked them out when it stored the name. A name without reserved characters goes out
// as it is.
void PutName(BufferedWriter& out, const Transaction& record)
{
    const std::string_view name = record.name.substr(0, record.nameCut);
    out.put("<NAME>");
    if (record.reservedInName)
        PutEscaped(out, name);
    else
        out.put(name);
    out.put('\n');
    if (record.memoLength == 0)
        return;
    out.put("<MEMO>");
    PutEscaped(out, record.name.substr(0, record.memoLength));
    out.put('\n');
}

void PutTransaction(BufferedWriter& out, const Transaction& record, const BankTerms& bank)
{
    out.putFormatted(kRecordHeadCapacity, [&](char* head) { return FormatRecordHead(head, record, bank); });
    PutName(out, record);
    out.put(ofx_text::kAfterTransaction);
}

} // namespace

std::string_view TypeName(TransactionType type)
{
    // Indexed by the enumerator's value, so the order here must follow TransactionType. A name
    // longer than "DIRECTDEP" would also need a larger kRecordHeadCapacity, which allows 9 bytes.
    static constexpr std::string_view kNames[] = {"INT",  "DIV", "DIRECTDEP", "DEP",  "PAYMENT",
                                                  "CASH", "ATM", "CHECK",     "DEBIT"};
    return kNames[static_cast<std::size_t>(type)];
}

std::string FormatOfxDate(const Timestamp& time, std::string_view zone)
{
    char text[kOfxDateCapacity];
    return std::string(text, FormatOfxDate(text, time, zone));
}

std::string FitId(const Transaction& record, const BankTerms& bank)
{
    char id[kFitIdCapacity];
    return std::string(id, bank.fitId(id, record));
}

void WriteOfx(BufferedWriter& out, const TransactionList& list, const ConvParam& param)
{
    if (list.empty())
        return;
    const Transaction first = list.front();
    const Transaction last = list.back();
    const BankTerms& bank = list.bank();

    out.put(ofx_text::kHeader);
    PutOfxDate(out, last.time, bank.timeZone);
    out.put(ofx_text::kBeforeOrg);
    out.put(bank.identity.org);
    out.put(ofx_text::kBeforeCurrency);
    out.put(bank.currency);
    out.put(ofx_text::kBeforeBankId);
    out.put(bank.identity.bankId);
    out.put(ofx_text::kBeforeBranchId);
    out.put(bank.identity.branchId);
    out.put(ofx_text::kBeforeAccountId);
    PutEscaped(out, param.accountId);
    out.put(ofx_text::kBeforeAccountType);
    out.put(bank.accountType);
    out.put(ofx_text::kBeforeStart);
    PutOfxDate(out, first.time, bank.timeZone);
    out.put(ofx_text::kBeforeEnd);
    PutOfxDate(out, last.time, bank.timeZone);
    out.put('\n');

    for (const Transaction& record : list)
        PutTransaction(out, record, bank);

    out.put(ofx_text::kBeforeBalance);
    out.putDecimal(last.balance);
    out.put(ofx_text::kBeforeAsOf);
    PutOfxDate(out, last.time, bank.timeZone);
    out.put(ofx_text::kTrailer);
}
