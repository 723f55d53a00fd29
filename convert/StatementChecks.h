#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "Downloads.h"
#include "EarlierStatement.h"
#include "TransactionList.h"

// Checks a statement's records for signs that something was lost or will be lost on import. None of
// them refuses the file by itself: the bank's own data may be unusual.
enum class WarningKind {
    BalanceGap,     // the balance is not the previous balance plus this amount: a line lost or misread
    DuplicateFitId, // two records get the same transaction id, and importers drop one as a duplicate
    DateBackwards,  // the record is dated before the one above it
    MemoCut,        // the description is longer than the statement's MEMO holds, and its end is lost
    SeamBalance,    // a file's first row does not follow from the row of another file before it
    StatementGap,   // the statement does not begin where the earlier one it replaces ended
    StatementOverlap, // the statement holds transactions that the earlier one held already
};
inline constexpr std::size_t kWarningKinds = 7;

struct StatementWarning {
    WarningKind kind;
    std::size_t line; // 1-based line of the file
    std::string text; // in the user's language (platform/Catalogue.h), English by default
    std::size_t input = 0; // of several files, the one `line` is in
};

struct StatementCheckResult {
    std::vector<StatementWarning> warnings;   // at most `limitPerKind` of each kind, in the statement's order
    std::array<std::size_t, kWarningKinds> countByKind{}; // all of them, including those not listed
    std::size_t total() const
    {
        std::size_t sum = 0;
        for (const std::size_t count : countByKind)
            sum += count;
        return sum;
    }
};

StatementCheckResult CheckStatement(const TransactionList& list, std::size_t limitPerKind = 20);

// The same for a statement made of several files: each warning names its record's file and line, and
// where one file's first row does not follow from another's before it, the warning names both
// (SeamBalance). With `earlier`, the end of the statement the new one replaces, for the same
// account: a gap since it or an overlap with it.
StatementCheckResult CheckStatement(const MergedStatement& statement, const std::optional<StatementEnd>& earlier,
                                    std::size_t limitPerKind = 20);
