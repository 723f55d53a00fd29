#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "CsvFields.h"
#include "Descriptions.h"
#include "Transaction.h"

// One bank's layout of its transaction history, all in one place: the header its files begin with,
// what the statement says of the bank, and how the fields of a line become a record, with the
// keyword tables that give its type. The reader (StatementReader.cpp, which lists the layouts) picks
// the layout whose header begins the file and hands it the fields of every later non-empty line, in
// file order; one object reads one file.
class BankLayout {
public:
    virtual ~BankLayout() = default;

    // The text the first line of the bank's files begins with.
    virtual std::string_view Header() const = 0;

    // What the statement says of the bank.
    virtual BankIdentity Identity() const = 0;

    // Turns the fields of the file's line `line` into `record`, its name and type through
    // `descriptions`. Returns false, with `reason`, when the line refuses the file, and `field`, the
    // 0-based field the reason is about (for a line with too few fields, the first one missing).
    virtual bool ParseFields(const FieldTable& fields, std::size_t line, Transaction& record,
                             Descriptions& descriptions, std::string& reason, std::size_t& field) = 0;
};
