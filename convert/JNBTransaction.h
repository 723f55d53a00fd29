#pragma once

#include "BankLayout.h"

// Japan Net Bank's transaction history: a header line of the columns' titles, then one line of eleven
// quoted fields per transaction: year, month, day, hour, minute, second, sequence number,
// description, amount paid out, amount paid in, balance. Everything about the bank is here.
class JNBTransaction : public BankLayout {
public:
    std::span<const BankColumn> Columns() const override;
    std::size_t ShortestLine() const override;
    const BankTerms& Terms() const override;
    bool ParseFields(const FieldTable& fields, std::size_t line, Transaction& record, Descriptions& descriptions,
                     std::string& reason, std::size_t& field) const override;
};
