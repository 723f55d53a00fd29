#include "StatementChecks.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>
#include <tuple>

#include "NameAndMemo.h"
#include "FormatText.h"
#include "OfxWriter.h"
#include "platform/Catalogue.h"

namespace {

class Collector {
public:
    Collector(StatementCheckResult& result, std::size_t limit) : m_result(result), m_limit(limit) {}

    // A warning about record `index` of the list; its file and line are given it at the end.
    void add(WarningKind kind, std::size_t index, std::string text)
    {
        std::size_t& count = m_result.countByKind[static_cast<std::size_t>(kind)];
        if (count++ < m_limit)
            m_result.warnings.push_back({kind, index, std::move(text)});
    }

private:
    StatementCheckResult& m_result;
    std::size_t m_limit;
};

// A record's date with its time, "2026/10/30 10:00:00": the file's own columns, not the statement's
// form of them.
std::string PlainDateTime(const Timestamp& t)
{
    char text[48];
    std::snprintf(text, sizeof text, " %02d:%02d:%02d", static_cast<int>(t.hour), static_cast<int>(t.minute),
                  static_cast<int>(t.second));
    return PlainDate(t) + text;
}

bool IsLeapYear(std::int32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Whether the record's date and time name a moment of the calendar, as the statement's form of a date
// can hold it (a year of four digits).
bool IsDate(const Timestamp& t)
{
    static constexpr std::int32_t kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1)
        return false;
    const std::int32_t days = kDaysInMonth[t.month - 1] + (t.month == 2 && IsLeapYear(t.year) ? 1 : 0);
    return t.day <= days && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 59;
}

// A sum of two yen amounts in decimal: it may lie beyond 64 bits, where no balance can follow.
std::string DecimalText(__int128 value)
{
    const bool negative = value < 0;
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(value) : value;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return negative ? "-" + digits : digits;
}

bool BalanceFollows(const Transaction& previous, const Transaction& record)
{
    // A sum beyond 64 bits cannot equal any balance, so it is caught before it is computed.
    const std::int64_t amount = record.amount;
    if (amount > 0 ? previous.balance > INT64_MAX - amount : previous.balance < INT64_MIN - amount)
        return false;
    return previous.balance + amount == record.balance;
}

// A record's transaction id, formatted in place.
struct IdText {
    char bytes[kFitIdCapacity];
    std::size_t size = 0;

    IdText() = default;
    IdText(const BankTerms& bank, const Transaction& record) { set(bank, record); }
    void set(const BankTerms& bank, const Transaction& record)
    {
        size = static_cast<std::size_t>(bank.fitId(bytes, record) - bytes);
    }
    std::string_view view() const { return {bytes, size}; }
};

// Ids in one order of their texts: the shorter first, then byte by byte. The bank lists its
// transactions by date and sequence number, and its ids are those fields as digits, which grow
// longer as the numbers do: in this order the ids of such a file rise from each line to the next,
// whatever the width of its numbers.
bool Before(const IdText& a, const IdText& b)
{
    return a.size != b.size ? a.size < b.size : std::memcmp(a.bytes, b.bytes, a.size) < 0;
}

// The runs of rising ids in file order, found as the records pass by: where each run begins.
class IdRuns {
public:
    explicit IdRuns(const BankTerms& bank) : m_bank(bank) {}

    // The next record in file order.
    void add(const Transaction& record)
    {
        IdText& id = m_ids[m_count & 1];
        id.set(m_bank, record);
        if (m_count != 0 && !Before(m_ids[(m_count - 1) & 1], id))
            m_starts.push_back(static_cast<std::uint32_t>(m_count));
        ++m_count;
    }
    std::vector<std::uint32_t>& starts() { return m_starts; }

private:
    const BankTerms& m_bank;
    IdText m_ids[2]; // the last two ids
    std::size_t m_count = 0;
    std::vector<std::uint32_t> m_starts{0};
};

// Finds the records that share a transaction id with an earlier one, by sorting the ids: a natural
// merge sort, which takes the runs of rising ids as the file has them (`runs`, their starts) and
// merges them. A file in the bank's order is one run, and is seen to hold no repeat in the one pass
// that found it, keeping nothing; a file out of order costs an index of four bytes a record and a
// merge for each doubling of its runs.
void FindDuplicateFitIds(const TransactionList& list, std::vector<std::uint32_t>& runs,
                         const std::function<RecordOrigin(std::size_t)>& originOf, Collector& collector)
{
    const BankTerms& bank = list.bank();
    const auto idOf = [&](std::size_t index) { return IdText(bank, list.at(index)); };
    if (runs.size() == 1)
        return;
    if (list.size() > UINT32_MAX)
        throw std::bad_alloc();
    runs.push_back(static_cast<std::uint32_t>(list.size()));

    // Merging two runs keeps the earlier record first among equal ids.
    std::vector<std::uint32_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    std::vector<std::uint32_t> merged(list.size());
    const auto byId = [&](std::uint32_t a, std::uint32_t b) { return Before(idOf(a), idOf(b)); };
    while (runs.size() > 2) {
        std::vector<std::uint32_t> mergedRuns{0};
        for (std::size_t r = 0; r + 1 < runs.size(); r += 2) {
            const std::uint32_t end = r + 2 < runs.size() ? runs[r + 2] : runs[r + 1];
            std::merge(order.begin() + runs[r], order.begin() + runs[r + 1], order.begin() + runs[r + 1],
                       order.begin() + end, merged.begin() + runs[r], byId);
            mergedRuns.push_back(end);
        }
        order.swap(merged);
        runs.swap(mergedRuns);
    }

    // Each record's earlier twin, by the record, so that the warnings come in file order.
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t>& firstOf = merged;
    std::fill(firstOf.begin(), firstOf.end(), kNone);
    for (std::size_t i = 1, first = 0; i < order.size(); ++i) {
        if (Before(idOf(order[first]), idOf(order[i])))
            first = i;
        else
            firstOf[order[i]] = order[first];
    }
    for (std::size_t i = 0; i < firstOf.size(); ++i) {
        if (firstOf[i] == kNone)
            continue;
        const Transaction record = list.at(i);
        // The warning names what the id is made of, which the user finds in the file, and the id,
        // which the finance application shows.
        collector.add(WarningKind::DuplicateFitId, i,
                      FormatText(Translate("%s are the same as on line %s, so the transaction id (FITID) %s "
                                           "repeats; importers will take one of them for a duplicate"),
                                 bank.fitIdSource(record).c_str(), std::to_string(originOf(firstOf[i]).line).c_str(),
                                 std::string(IdText(bank, record).view()).c_str()));
    }
}

// Warnings about the statement's own rows; `merged` names their files where there are several.
StatementCheckResult CheckRecords(const TransactionList& list, const MergedStatement* merged,
                                  const std::optional<StatementEnd>& earlier, std::size_t limitPerKind)
{
    StatementCheckResult result;
    Collector collector(result, limitPerKind);
    const auto originOf = [&](std::size_t index) {
        return merged ? merged->originOf(index) : RecordOrigin{0, list.lineOf(index)};
    };

    std::size_t index = 0;
    Transaction previous;
    IdRuns runs(list.bank());
    for (const Transaction& record : list) {
        runs.add(record);
        if (index != 0) {
            if (!BalanceFollows(previous, record)) {
                const RecordOrigin before = originOf(index - 1);
                // In the file's own terms: the column the amount stands in, as the bank writes it
                // (never negative), and the balance the line should have had.
                const bool paidOut = record.amount < 0;
                const std::string expected =
                    DecimalText(static_cast<__int128>(previous.balance) + static_cast<__int128>(record.amount));
                const std::string amount = DecimalText(paidOut ? -static_cast<__int128>(record.amount)
                                                               : static_cast<__int128>(record.amount));
                if (before.download != originOf(index).download) {
                    // Between two files: the user needs to know which period to download again.
                    collector.add(
                        WarningKind::SeamBalance, index,
                        FormatText(paidOut ? Translate("the balance %s on %s is not %s, the balance %s on %s (%s, "
                                                       "line %s) less the amount paid out %s; transactions between "
                                                       "the two files may be missing: download that period again")
                                           : Translate("the balance %s on %s is not %s, the balance %s on %s (%s, "
                                                       "line %s) plus the amount paid in %s; transactions between "
                                                       "the two files may be missing: download that period again"),
                                   std::to_string(record.balance).c_str(), PlainDate(record.time).c_str(),
                                   expected.c_str(), std::to_string(previous.balance).c_str(),
                                   PlainDate(previous.time).c_str(), merged->names[before.download].c_str(),
                                   std::to_string(before.line).c_str(), amount.c_str()));
                } else {
                    collector.add(WarningKind::BalanceGap, index,
                                  FormatText(paidOut ? Translate("the balance %s is not %s, the previous balance %s "
                                                                 "less the amount paid out %s; a line may be "
                                                                 "missing or misread")
                                                     : Translate("the balance %s is not %s, the previous balance %s "
                                                                 "plus the amount paid in %s; a line may be "
                                                                 "missing or misread"),
                                             std::to_string(record.balance).c_str(), expected.c_str(),
                                             std::to_string(previous.balance).c_str(), amount.c_str()));
                }
            }
            if (record.time < previous.time) {
                collector.add(WarningKind::DateBackwards, index,
                              FormatText(Translate("the date %s is before the date of the line above (%s)"),
                                         PlainDateTime(record.time).c_str(), PlainDateTime(previous.time).c_str()));
            }
        }
        if (!IsDate(record.time)) {
            collector.add(WarningKind::NotADate, index,
                          FormatText(Translate("the date and time %s is no date; the statement has it as it is"),
                                     PlainDateTime(record.time).c_str()));
        }
        if (record.amountWithoutDigits) {
            collector.add(WarningKind::NoDigits, index,
                          Translate("the amount holds text but no digit, and is read as 0"));
        }
        if (record.balanceWithoutDigits) {
            collector.add(WarningKind::NoDigits, index,
                          Translate("the balance holds text but no digit, and is read as 0"));
        }
        if (record.memoCut) {
            collector.add(WarningKind::MemoCut, index,
                          FormatText(Translate("the description is longer than a statement's memo holds (%s "
                                               "characters or %s bytes); its end is lost"),
                                     std::to_string(kMemoCharacters).c_str(), std::to_string(kMemoBytes).c_str()));
        }
        previous = record;
        ++index;
    }
    FindDuplicateFitIds(list, runs.starts(), originOf, collector);

    if (earlier) {
        const Continuation continuation = CompareWithEarlier(*earlier, list);
        const Transaction first = list.empty() ? Transaction() : list.at(continuation.first);
        switch (continuation.kind) {
        case Continuation::Kind::Gap:
            collector.add(WarningKind::StatementGap, continuation.first,
                          FormatText(Translate("the statement begins on %s from the balance %s, but the earlier "
                                               "statement it replaces ended on %s with the balance %s; "
                                               "transactions between them are missing: download that period"),
                                     PlainDate(first.time).c_str(), std::to_string(continuation.balanceBefore).c_str(),
                                     PlainDate(earlier->lastTime).c_str(),
                                     std::to_string(earlier->closingBalance).c_str()));
            break;
        case Continuation::Kind::Overlap:
            collector.add(
                WarningKind::StatementOverlap, continuation.first,
                FormatText(TranslatePlural("%s transaction, up to %s, was in the earlier statement already; GnuCash "
                                           "and KMyMoney recognise it by its id and skip it, HomeBank does not and "
                                           "imports it again",
                                           "%s transactions, up to %s, were in the earlier statement already; "
                                           "GnuCash and KMyMoney recognise them by their id and skip them, "
                                           "HomeBank does not and imports them again",
                                           continuation.overlapCount),
                           std::to_string(continuation.overlapCount).c_str(), PlainDate(earlier->lastTime).c_str()));
            break;
        case Continuation::Kind::Continues:
        case Continuation::Kind::Unrelated:
            break;
        }
    }

    // In the statement's order; for one file that is the file's own. Only now does each warning get
    // its record's file and line.
    std::stable_sort(result.warnings.begin(), result.warnings.end(),
                     [](const StatementWarning& a, const StatementWarning& b) { return a.line < b.line; });
    for (StatementWarning& warning : result.warnings) {
        const RecordOrigin origin = originOf(warning.line);
        warning.input = origin.download;
        warning.line = origin.line;
    }
    return result;
}

} // namespace

StatementCheckResult CheckStatement(const TransactionList& list, std::size_t limitPerKind)
{
    return CheckRecords(list, nullptr, std::nullopt, limitPerKind);
}

StatementCheckResult CheckStatement(const MergedStatement& statement, const std::optional<StatementEnd>& earlier,
                                    std::size_t limitPerKind)
{
    return CheckRecords(statement.list, &statement, earlier, limitPerKind);
}
