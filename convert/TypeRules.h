#pragma once

#include <string_view>

#include "Transaction.h"

// One rule of a keyword table: a description holding `keyword` (bytes as the bank's file has them)
// gets `type`. The last rule of a table has no keyword and carries the table's default. A bank's
// layout keeps its tables to itself.
struct TypeRule {
    std::string_view keyword; // none (a null view) in the last rule
    TransactionType type;
};

// Sets `record.type` from the first rule whose keyword occurs anywhere in `description`, compared as
// bytes, or from the table's default.
void ApplyTypeRules(Transaction& record, std::string_view description, const TypeRule* table);
