#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "CsvFields.h"
#include "Descriptions.h"
#include "Transaction.h"

// One column of a bank's file: its English name, and its title as the header of the bank's files
// has it (in code page 932), which is how the bank's users know it.
struct BankColumn {
    const char* name;       // English
    std::string_view title; // code page 932, without quotes
    bool number;            // its fields are read as numbers (FieldTable::number)
};

// One bank's layout of its transaction history, all in one file: its columns and their titles, which
// make the header its files begin with; its shortest line; what the statement says of the bank and
// the rule of its transaction ids (BankTerms); and how the fields of a line become a record, with
// the keyword tables that give its type. The reader (StatementReader.cpp, which lists the layouts)
// picks the layout whose header begins the file and hands it the fields of every later non-empty
// line, in file order. A layout holds no state of its own: one object may read any number of files.
class BankLayout {
public:
    virtual ~BankLayout() = default;

    // The bank's columns in file order.
    virtual std::span<const BankColumn> Columns() const = 0;

    // The fewest bytes a data line of the bank's can have, its line feed included, so that the size
    // of a file divided by it bounds the number of records.
    virtual std::size_t ShortestLine() const = 0;

    // What the statement says of the bank, and the rule of its ids.
    virtual const BankTerms& Terms() const = 0;

    // Turns the fields of the file's line `line` into `record`, its name and type through
    // `descriptions`. Returns false, with `reason`, when the line refuses the file, and `field`, the
    // 0-based field the reason is about (for a line with too few fields, the first one missing).
    virtual bool ParseFields(const FieldTable& fields, std::size_t line, Transaction& record,
                             Descriptions& descriptions, std::string& reason, std::size_t& field) const = 0;

    // The text the first line of the bank's files begins with: the columns' titles, each in double
    // quotes, separated by commas.
    std::string Header() const;

    // The columns read as numbers, as SplitLine takes them: bit i for column i.
    std::uint32_t NumberMask() const;
};

// How a reason names `column`: by its English name in English, and by its title in the bank's file
// in a translation, since that is the name the bank's users see (UTF-8, like every text).
std::string ColumnName(const BankColumn& column);
