#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ByteSource.h"
#include "ConvertTypes.h"
#include "TextModeReader.h"
#include "Transaction.h"

// The quoted fields of one line. Only the first kFieldCount fields are kept; later ones are counted.
struct FieldTable {
    static constexpr std::size_t kFieldCount = 11;
    std::array<std::string_view, kFieldCount> text{}; // meaningful only where quoted()
    std::uint32_t quotedMask = 0;                     // bit i: field i was opened by a quote
    std::size_t separators = 0;                       // commas outside quotes
    bool hasNul = false;                              // the line holds a NUL byte

    bool quoted(std::size_t field) const { return (quotedMask >> field) & 1u; }
};

// Splits a line into its quoted fields. A field's text is the bytes between its opening quote and
// the next quote (or the line's end); a field opened twice keeps only its later text. Commas outside
// quotes separate fields; bytes outside quotes are otherwise ignored. Neither '"' nor ',' can be the
// second byte of a Shift-JIS character, so looking for them without decoding is safe.
void SplitLine(std::string_view line, FieldTable& fields);

// Text appended piece by piece to one allocation, written in place: room() hands out space at the
// end, and commit() takes what was written there. Growing keeps the text and leaves the new space
// as it is, since it is written over anyway.
class NameBlock {
public:
    const char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }

    // At least `size` bytes of room after the text; may move the text.
    char* room(std::size_t size)
    {
        if (size > m_capacity - m_size)
            grow(size);
        return m_data.get() + m_size;
    }
    // The text now ends at `end`, which lies in the room last handed out.
    void commit(const char* end) { m_size = static_cast<std::size_t>(end - m_data.get()); }
    void truncate(std::size_t size) { m_size = size; }
    void clear() { m_size = 0; }
    void reserve(std::size_t capacity);

private:
    void grow(std::size_t size);

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The list of a statement's transactions in file order, and the generic reader that fills it from a
// bank's CSV file. A bank-specific subclass supplies the header line and how a line's fields become
// a record. The whole statement is kept, not streamed: its header carries the last record's date
// and balance, the integrity checks must pass before a byte of it is written, and the input may be a
// pipe, which cannot be read twice. Records are stored compactly, their names in one block, so that even a very
// long history costs little more memory than its file.
class TransactionList {
public:
    class const_iterator;

    TransactionList() = default;
    TransactionList(const TransactionList&) = delete;
    TransactionList& operator=(const TransactionList&) = delete;
    virtual ~TransactionList() = default;

    // Reads a whole file: checks its first line against Header(), then turns every later non-empty
    // line into a record. On a BadFormat the status names the line and the reason; the records before
    // that line stay in the list. A read error gives CannotOpenCsv. A file with the header and no
    // transaction reads successfully into an empty list. The file is read `blockSize` bytes at a
    // time; tests choose small blocks to cross block boundaries.
    ConvertStatus Read(ByteSource& input, std::size_t blockSize = TextModeReader::kDefaultBlockSize);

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

protected:
    enum class ParseResult { Record, Skip, Bad };

    // The exact text the file's first line must begin with.
    virtual std::string_view Header() const = 0;

    // Turns one line's fields into `record`, appending its UTF-8 name to `names` (the record's own
    // `name` is ignored). On Bad, `reason` says why the file is refused; on Skip and Bad, whatever was
    // appended to `names` is dropped.
    virtual ParseResult ParseFields(const FieldTable& fields, Transaction& record, NameBlock& names,
                                    std::string& reason) const = 0;

    // Reads the next line straight from the bytes read ahead, for a bank whose lines nearly all have
    // one shape. When `ahead` begins with a whole line of that shape, ended by a line feed inside
    // `ahead`, fills `record`, with its `name` in `names` (appended, or one stored there before), and
    // returns the line's length with its line end; otherwise returns 0 and leaves `names` as it was,
    // and the line goes the general way (SplitLine, then ParseFields), which must give the same record
    // for a line this one reads. `ahead` is followed by a line feed. This one reads no line.
    virtual std::size_t ReadPlainLine(std::string_view ahead, Transaction& record, NameBlock& names);

    // Called as Read() begins, for a subclass that keeps something from line to line.
    virtual void BeginRead() {}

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
        std::uint8_t flags; // the TransactionType in the low four bits, then kWide
    };
    static constexpr std::uint8_t kTypeMask = 0x0F;
    static constexpr std::uint8_t kWide = 0x10;
    struct WideFields {
        Timestamp time;
        std::int64_t serial;
    };

    ConvertStatus readRecords(TextModeReader& reader);
    bool addLine(std::string_view line, Transaction& record, std::string& reason);
    bool addRecord(const Transaction& record, std::size_t nameOffset, std::size_t nameLength, std::string& reason);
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
        t.type = static_cast<TransactionType>(record.flags & kTypeMask);
        t.amount = record.amount;
        t.balance = record.balance;
        return t;
    }

    std::vector<Record> m_records;
    std::vector<WideFields> m_wide;
    NameBlock m_names;                       // the names; records with the same description may share one
    std::vector<std::size_t> m_skippedLines; // per skipped line: how many records came before it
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
