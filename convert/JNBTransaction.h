#pragma once

#include "BankLayout.h"

// Japan Net Bank's transaction history: a fixed header line, then one line of eleven quoted fields
// per transaction: year, month, day, hour, minute, second, sequence number, description, amount paid
// out, amount paid in, balance.
class JNBTransaction : public BankLayout {
public:
    std::string_view Header() const override;
    BankIdentity Identity() const override;
    bool ParseFields(const FieldTable& fields, std::size_t line, Transaction& record, Descriptions& descriptions,
                     std::string& reason, std::size_t& field) override;
};
