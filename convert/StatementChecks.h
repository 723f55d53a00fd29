#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "Downloads.h"
#include "EarlierStatement.h"
#include "TransactionList.h"
#include "platform/Catalogue.h"

// Checks a statement's records for signs that something was lost or will be lost on import. None of
// them refuses the file by itself: the bank's own data may be unusual.
enum class WarningKind : std::uint8_t {
    BalanceGap,     // the balance is not the previous balance plus this amount: a line lost or misread
    DuplicateFitId, // two records get the same transaction id, and importers drop one as a duplicate
    DateBackwards,  // the record is dated before the one above it
    MemoCut,        // the description is longer than the statement's MEMO holds, and its end is lost
    NotADate,       // the date and time name no moment: a month 13, a day 45, an hour 25
    NoDigits,       // an amount or balance holds text but no digit, and is read as 0
    SeamBalance,    // a file's first row does not follow from the row of another file before it
    StatementGap,   // the statement does not begin where the earlier one it replaces ended
    StatementOverlap, // the statement holds transactions that the earlier one held already
};

// What a person is told of each kind of warning, one entry per kind in the order of WarningKind: its
// name and what it means (the converter's --help lists them, and its manual names the same kinds),
// and the line that counts those not listed. A new kind is one entry here and one value above; the
// counts are sized by this list.
struct WarningKindText {
    WarningKind kind;
    const char* name;     // TranslateLater: a few words
    // TranslateLater: what the warning says is wrong, and what follows from it. --help shows it after
    // the name; each line feed in it starts an indented continuation line, so that no line of --help
    // passes 80 columns.
    const char* meaning;
    PluralText moreNotListed; // "warning: %s more ... not listed"
};

inline constexpr WarningKindText kWarningKinds[] = {
    {WarningKind::BalanceGap, TranslateLater("balance gap"),
     TranslateLater("a balance that is not the previous balance plus the amount paid\n"
                    "in or less the amount paid out (a line lost or misread)"),
     TranslatePluralLater("warning: %s more balance gap not listed", "warning: %s more balance gaps not listed")},
    {WarningKind::DuplicateFitId, TranslateLater("duplicate transaction id"),
     TranslateLater("two transactions with the same id (importers drop\none as a duplicate)"),
     TranslatePluralLater("warning: %s more duplicate transaction id not listed",
                          "warning: %s more duplicate transaction ids not listed")},
    {WarningKind::DateBackwards, TranslateLater("date going backwards"), TranslateLater("a date before the one above it"),
     TranslatePluralLater("warning: %s more date going backwards not listed",
                          "warning: %s more dates going backwards not listed")},
    {WarningKind::MemoCut, TranslateLater("description cut short"),
     TranslateLater("a description longer than the statement's memo holds\n(its end is lost)"),
     TranslatePluralLater("warning: %s more description cut short not listed",
                          "warning: %s more descriptions cut short not listed")},
    {WarningKind::NotADate, TranslateLater("date that is no date"),
     TranslateLater("a date or time that is no date, such as a month 13\n(written as it is)"),
     TranslatePluralLater("warning: %s more date that is no date not listed",
                          "warning: %s more dates that are no dates not listed")},
    {WarningKind::NoDigits, TranslateLater("amount without digits"),
     TranslateLater("an amount or balance that holds text but no digit\n(read as 0)"),
     TranslatePluralLater("warning: %s more amount without digits not listed",
                          "warning: %s more amounts without digits not listed")},
    {WarningKind::SeamBalance, TranslateLater("balance gap between files"),
     TranslateLater("a file's first balance that does not follow from\n"
                    "the file before it (a period not downloaded)"),
     TranslatePluralLater("warning: %s more balance gap between files not listed",
                          "warning: %s more balance gaps between files not listed")},
    {WarningKind::StatementGap, TranslateLater("gap since the earlier statement"),
     TranslateLater("a statement that does not begin where the\n"
                    "earlier one at OUT ended (transactions not downloaded; --strict does not\n"
                    "refuse it)"),
     TranslatePluralLater("warning: %s more gap since the earlier statement not listed",
                          "warning: %s more gaps since the earlier statement not listed")},
    {WarningKind::StatementOverlap, TranslateLater("overlap with the earlier statement"),
     TranslateLater("transactions that the earlier statement at\n"
                    "OUT held already (GnuCash and KMyMoney recognise them by their id, HomeBank\n"
                    "does not; --strict does not refuse them)"),
     TranslatePluralLater("warning: %s more overlap with the earlier statement not listed",
                          "warning: %s more overlaps with the earlier statement not listed")},
};
inline constexpr std::size_t kWarningKindCount = std::size(kWarningKinds);

constexpr bool WarningKindsInOrder()
{
    for (std::size_t i = 0; i < kWarningKindCount; ++i) {
        if (static_cast<std::size_t>(kWarningKinds[i].kind) != i)
            return false;
    }
    return true;
}
static_assert(WarningKindsInOrder(), "kWarningKinds holds one entry per WarningKind, in its order");

inline const WarningKindText& TextOf(WarningKind kind)
{
    return kWarningKinds[static_cast<std::size_t>(kind)];
}

struct StatementWarning {
    WarningKind kind;
    std::size_t line; // 1-based line of the file
    std::string text; // in the user's language (platform/Catalogue.h), English by default
    std::size_t input = 0; // of several files, the one `line` is in
};

struct StatementCheckResult {
    std::vector<StatementWarning> warnings; // at most `limitPerKind` of each kind, in the statement's order
    std::array<std::size_t, kWarningKindCount> countByKind{}; // all of them, including those not listed
    std::size_t total() const
    {
        std::size_t sum = 0;
        for (const std::size_t count : countByKind)
            sum += count;
        return sum;
    }
    // Those about the statement's own rows, which --strict refuses: all but a gap since and an overlap
    // with the earlier statement, which say how the file stands to the statement it replaces (a
    // download of overlapping periods is the usual way) and not that a row is wrong.
    std::size_t aboutTheRows() const
    {
        return total() - countByKind[static_cast<std::size_t>(WarningKind::StatementGap)] -
               countByKind[static_cast<std::size_t>(WarningKind::StatementOverlap)];
    }
};

StatementCheckResult CheckStatement(const TransactionList& list, std::size_t limitPerKind = 20);

// The same for a statement made of several files: each warning names its record's file and line, and
// where one file's first row does not follow from another's before it, the warning names both
// (SeamBalance). With `earlier`, the end of the statement the new one replaces, for the same
// account: a gap since it or an overlap with it.
StatementCheckResult CheckStatement(const MergedStatement& statement, const std::optional<StatementEnd>& earlier,
                                    std::size_t limitPerKind = 20);
