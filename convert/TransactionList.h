#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "Transaction.h"

// The names of a list's records, appended one by one to one allocation and written in place:
// nameRoom() hands out space at the end, and commitName() takes what was written there. Each name is
// stored with how it goes into the statement (NameFields), worked out once when it is stored, so that
// records sharing a name share that too. Growing keeps the text and leaves the new space as it is,
// since it is written over anyway.
class NameBlock {
public:
    // A name's fields: the length of its NAME, of its MEMO (none: 0) and whether MEMO lost its end
    // (NameAndMemo.h), and whether it holds a character that OFX reserves ("&", "<", ">").
    struct NameFields {
        std::uint32_t size = 0; // of the name, which tells a stored name from other text in the block
        std::uint16_t nameLength = 0;
        std::uint16_t memoLength = 0;
        bool memoCut = false;
        bool reserved = false;
    };
    static constexpr std::size_t kFieldsSize = 12;

    const char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }

    // Where a name of at most `size` bytes is to be written; may move the names.
    char* nameRoom(std::size_t size) { return room(kFieldsSize + size) + kFieldsSize; }
    // The name written at the last nameRoom() ends at `end`: stores it with its fields. Returns where
    // it starts.
    std::size_t commitName(const char* end);
    // The fields of the name that starts at `offset`.
    NameFields fieldsAt(std::size_t offset) const
    {
        NameFields fields;
        std::memcpy(&fields, m_data.get() + offset - kFieldsSize, sizeof fields);
        return fields;
    }
    // Whether `name` is a name stored here, as given by data() and a record's offset and length.
    bool holds(std::string_view name) const;

    void clear() { m_size = 0; }
    void reserve(std::size_t capacity);

private:
    // At least `size` bytes of room after the text.
    char* room(std::size_t size)
    {
        if (size > m_capacity - m_size)
            grow(size);
        return m_data.get() + m_size;
    }
    void grow(std::size_t size);

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};
static_assert(sizeof(NameBlock::NameFields) == NameBlock::kFieldsSize);

// The records of one statement in file order, each with the line of the file it came from, their
// names, and the bank they came from. Plain data: a reader fills it, the writer and the checks read
// it. The whole statement is kept, not streamed: its header carries the last record's date and
// balance, the integrity checks must pass before a byte of it is written, and the input may be a
// pipe, which cannot be read twice. Records are stored compactly, their names in one block, so that
// even a very long history costs little more memory than its file.
class TransactionList {
public:
    class const_iterator;

    TransactionList() = default;
    TransactionList(const TransactionList&) = delete;
    TransactionList& operator=(const TransactionList&) = delete;
    TransactionList(TransactionList&&) = default;
    TransactionList& operator=(TransactionList&&) = default;

    // Appends `record`, read from line `line` (1-based) of the file, which comes after the line of
    // the record before. A name stored in names() stays where it is, shared with the records that
    // already use it; any other is copied there. Returns false, appending nothing, for a name
    // longer than a record can hold (4 GB).
    bool add(const Transaction& record, std::size_t line);

    // The block the names are stored in, for a reader that writes them there itself.
    NameBlock& names() { return m_names; }

    // Room for `records` records and `nameBytes` bytes of names, so that a list of a known size
    // grows once.
    void reserve(std::size_t records, std::size_t nameBytes);

    const BankTerms& bank() const { return m_bank; }
    void setBank(const BankTerms& bank) { m_bank = bank; }

    // The files the records were read from, which their statement must never take the place of.
    const std::vector<FileIdentity>& sources() const { return m_sources; }
    void addSource(const FileIdentity& file) { m_sources.push_back(file); }

    bool empty() const { return m_records.empty(); }
    std::size_t size() const { return m_records.size(); }
    Transaction front() const;
    Transaction back() const;
    Transaction at(std::size_t index) const;
    const_iterator begin() const;
    const_iterator end() const;

    // The 1-based line of the file that record `index` came from.
    std::size_t lineOf(std::size_t index) const;

    void clear();

private:
    // A record in 40 bytes: the time's fields and the sequence number within the ranges of the bank's
    // files, the rest as it is. A record whose time or sequence number lies outside those ranges keeps
    // both in m_wide, and its `serial` is their index there. Memory that is written once per line
    // costs more than the instructions that fill it, so records are kept small.
    struct Record {
        std::int64_t amount;
        std::int64_t balance;
        std::size_t nameOffset; // where the name starts in m_names
        std::uint32_t serial;   // or, for a wide record, its index in m_wide
        std::uint32_t nameLength;
        std::uint16_t year;
        std::uint8_t month, day, hour, minute, second;
        std::uint8_t flags; // the TransactionType in the low four bits, then kWide and the two WithoutDigits
    };
    static_assert(sizeof(Record) == 40);
    static constexpr std::uint8_t kTypeMask = 0x0F;
    static constexpr std::uint8_t kWide = 0x10;
    static constexpr std::uint8_t kAmountWithoutDigits = 0x20;
    static constexpr std::uint8_t kBalanceWithoutDigits = 0x40;
    struct WideFields {
        Timestamp time;
        std::int64_t serial;
    };

    Transaction view(const Record& record) const
    {
        Transaction t;
        if (record.flags & kWide) {
            const WideFields& wide = m_wide[record.serial];
            t.time = wide.time;
            t.serial = wide.serial;
        } else {
            t.time = {record.year, record.month, record.day, record.hour, record.minute, record.second};
            t.serial = record.serial;
        }
        t.name = {m_names.data() + record.nameOffset, record.nameLength};
        const NameBlock::NameFields fields = m_names.fieldsAt(record.nameOffset);
        t.nameCut = fields.nameLength;
        t.memoLength = fields.memoLength;
        t.memoCut = fields.memoCut;
        t.reservedInName = fields.reserved;
        t.type = static_cast<TransactionType>(record.flags & kTypeMask);
        t.amount = record.amount;
        t.balance = record.balance;
        t.amountWithoutDigits = (record.flags & kAmountWithoutDigits) != 0;
        t.balanceWithoutDigits = (record.flags & kBalanceWithoutDigits) != 0;
        return t;
    }

    std::vector<Record> m_records;
    std::vector<WideFields> m_wide;
    NameBlock m_names;                             // the names; records with the same description may share one
    // The lines that hold no record (the header, empty lines), a run of them in one entry: the records
    // before the run, and the lines without a record up to its end.
    struct LinesWithoutRecord {
        std::size_t recordsBefore;
        std::size_t linesSoFar;
    };
    std::vector<LinesWithoutRecord> m_linesWithoutRecord;
    BankTerms m_bank;
    std::vector<FileIdentity> m_sources;
};

class TransactionList::const_iterator {
public:
    using value_type = Transaction;
    using difference_type = std::ptrdiff_t;

    const_iterator() = default;
    Transaction operator*() const { return m_list->view(*m_record); }
    const_iterator& operator++()
    {
        ++m_record;
        return *this;
    }
    const_iterator operator++(int)
    {
        const_iterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_record == b.m_record; }

private:
    friend class TransactionList;
    const_iterator(const TransactionList* list, const Record* record) : m_list(list), m_record(record) {}
    const TransactionList* m_list = nullptr;
    const Record* m_record = nullptr;
};
