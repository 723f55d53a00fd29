#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "Transaction.h"
#include "TypeRules.h"

class NameBlock;

// Turns a line's description (code page 932, as the bank's file has it) into its record's name
// (UTF-8, stored in the list's names) and type (by a bank's keyword table). A statement repeats its
// descriptions (the same employer, landlord, bills, shops and cash machines month after month), so
// a short description is decoded and stored once, and its type worked out once for each table, in a
// few entries that each hold one description and are overwritten by the next that falls on them;
// later lines with the same bytes share its name. That keeps the memory small whatever the file.
class Descriptions {
public:
    static constexpr std::size_t kLongest = 44; // longer descriptions are decoded every time

    explicit Descriptions(NameBlock& names);
    ~Descriptions();
    Descriptions(const Descriptions&) = delete;
    Descriptions& operator=(const Descriptions&) = delete;

    // Sets `record.name` to the UTF-8 of `description`, which stays valid as long as the names
    // block's text, and `record.type` by `rules`.
    void describe(Transaction& record, std::string_view description, const TypeRule* rules);

private:
    struct Entry;
    static constexpr std::size_t kEntries = 4096;

    NameBlock& m_names;
    std::unique_ptr<Entry[]> m_entries;
};
