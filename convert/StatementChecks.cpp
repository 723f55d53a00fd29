#include "StatementChecks.h"

#include <algorithm>
#include <climits>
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

bool BalanceFollows(const Transaction& previous, const Transaction& record)
{
    // A sum beyond 64 bits cannot equal any balance, so it is caught before it is computed.
    const std::int64_t amount = record.amount;
    if (amount > 0 ? previous.balance > INT64_MAX - amount : previous.balance < INT64_MIN - amount)
        return false;
    return previous.balance + amount == record.balance;
}

// Whether the id's text has a fixed width, so that ids compare as their fields do.
bool HasFixedWidthId(const Transaction& record)
{
    const Timestamp& t = record.time;
    return t.year >= 1000 && t.year <= 9999 && t.month >= 0 && t.month <= 99 && t.day >= 0 && t.day <= 99 &&
           record.serial >= 0 && record.serial <= 9999999;
}

// The bank lists transactions by date and sequence number, so the ids usually rise from line to
// line; then none can repeat, and that is seen in one pass without a table.
bool IdsStrictlyRise(const TransactionList& list)
{
    bool first = true;
    std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int64_t> previous;
    for (const Transaction& record : list) {
        if (!HasFixedWidthId(record))
            return false;
        const auto key = std::make_tuple(record.time.year, record.time.month, record.time.day, record.serial);
        if (!first && !(previous < key))
            return false;
        previous = key;
        first = false;
    }
    return true;
}

// Finds records that share a transaction id without keeping the ids themselves: an open-addressing
// table of record indices, keyed by a hash of the id, costs four bytes a slot.
void FindDuplicateFitIds(const TransactionList& list, const std::function<RecordOrigin(std::size_t)>& originOf,
                         Collector& collector)
{
    if (IdsStrictlyRise(list))
        return;

    std::size_t slots = 16;
    while (slots < list.size() * 2)
        slots *= 2;
    constexpr std::uint32_t kEmpty = UINT32_MAX;
    std::vector<std::uint32_t> table(slots, kEmpty);

    std::size_t i = 0;
    for (const Transaction& record : list) {
        const std::string id = FitId(record);
        std::size_t slot = std::hash<std::string_view>{}(id) & (slots - 1);
        for (;; slot = (slot + 1) & (slots - 1)) {
            if (table[slot] == kEmpty) {
                table[slot] = static_cast<std::uint32_t>(i);
                break;
            }
            if (FitId(list.at(table[slot])) == id) {
                // The id is made of the date and the sequence number: the warning names those, which the
                // user finds in the file, and the id, which the finance application shows.
                collector.add(WarningKind::DuplicateFitId, i,
                              FormatText(Translate("the date %s and sequence number %s are the same as on line %s, "
                                                   "so the transaction id (FITID) %s repeats; importers will take "
                                                   "one of them for a duplicate"),
                                         PlainDate(record.time).c_str(), std::to_string(record.serial).c_str(),
                                         std::to_string(originOf(table[slot]).line).c_str(), id.c_str()));
                break;
            }
        }
        ++i;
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
    for (const Transaction& record : list) {
        if (index != 0) {
            const RecordOrigin before = originOf(index - 1);
            if (BalanceFollows(previous, record)) {
            } else if (before.download != originOf(index).download) {
                // Between two files: the user needs to know which period to download again.
                collector.add(WarningKind::SeamBalance, index,
                              FormatText(Translate("the balance %s on %s is not the balance %s on %s (%s, line "
                                                   "%s) plus the amount %s; transactions between the two files "
                                                   "may be missing: download that period again"),
                                         std::to_string(record.balance).c_str(), PlainDate(record.time).c_str(),
                                         std::to_string(previous.balance).c_str(), PlainDate(previous.time).c_str(),
                                         merged->names[before.download].c_str(),
                                         std::to_string(before.line).c_str(),
                                         std::to_string(record.amount).c_str()));
            } else {
                collector.add(WarningKind::BalanceGap, index,
                              FormatText(Translate("the balance %s is not the previous balance %s plus the "
                                                   "amount %s; a line may be missing or misread"),
                                         std::to_string(record.balance).c_str(),
                                         std::to_string(previous.balance).c_str(),
                                         std::to_string(record.amount).c_str()));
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
        if (SplitDescription(record.name).memoCut) {
            collector.add(WarningKind::MemoCut, index,
                          FormatText(Translate("the description is longer than a statement's memo holds (%s "
                                               "characters or %s bytes); its end is lost"),
                                     std::to_string(kMemoCharacters).c_str(), std::to_string(kMemoBytes).c_str()));
        }
        previous = record;
        ++index;
    }
    FindDuplicateFitIds(list, originOf, collector);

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
