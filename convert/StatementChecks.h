#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "TransactionList.h"

// Checks a statement's records for signs that something was lost or will be lost on import. None of
// them refuses the file by itself: the bank's own data may be unusual.
enum class WarningKind {
    BalanceGap,     // the balance is not the previous balance plus this amount: a line lost or misread
    DuplicateFitId, // two records get the same transaction id, and importers drop one as a duplicate
    DateBackwards,  // the record is dated before the one above it
    MemoCut,        // the description is longer than the statement's MEMO holds, and its end is lost
};

struct StatementWarning {
    WarningKind kind;
    std::size_t line; // 1-based line of the file
    std::string text; // in the user's language (platform/Catalogue.h), English by default
};

struct StatementCheckResult {
    std::vector<StatementWarning> warnings;   // at most `limitPerKind` of each kind, in line order
    std::array<std::size_t, 4> countByKind{}; // all of them, including those not listed
    std::size_t total() const { return countByKind[0] + countByKind[1] + countByKind[2] + countByKind[3]; }
};

StatementCheckResult CheckStatement(const TransactionList& list, std::size_t limitPerKind = 20);
