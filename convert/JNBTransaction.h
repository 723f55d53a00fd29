#pragma once

#include <memory>

#include "TransactionList.h"

// One rule of a keyword table: a description holding `keyword` (Shift-JIS bytes) gets `type`. The
// last rule of a table has no keyword and carries the table's default.
struct TypeRule {
    std::string_view keyword; // none (a null view) in the last rule
    TransactionType type;
};

extern const TypeRule kDepositRules[];
extern const TypeRule kWithdrawalRules[];

// Sets `record.type` from the first rule whose keyword occurs anywhere in `description`, compared as
// bytes, or from the table's default.
void ApplyTypeRules(Transaction& record, std::string_view description, const TypeRule* table);

// Japan Net Bank's transaction history: a fixed header line, then one line of eleven quoted fields
// per transaction: year, month, day, hour, minute, second, sequence number, description, amount paid
// out, amount paid in, balance.
class JNBTransaction : public TransactionList {
public:
    static std::string_view BankHeader();

    JNBTransaction();
    ~JNBTransaction() override;

protected:
    std::string_view Header() const override { return BankHeader(); }
    std::size_t ReadPlainLine(std::string_view ahead, Transaction& record, NameBlock& names) override;
    void BeginRead() override;
    ParseResult ParseFields(const FieldTable& fields, Transaction& record, NameBlock& names,
                            std::string& reason) const override;

private:
    class DescriptionCache;
    std::unique_ptr<DescriptionCache> m_descriptions;
};
