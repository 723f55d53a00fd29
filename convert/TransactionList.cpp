/*
 * Stores a statement's records compactly and rebuilds full ones on demand. Appending puts a name
 * into one growing character block, or finds that it already lies there, then packs the other
 * values into a small entry that refers to the name by offset, so the block can move. Values too
 * big for the entry go to a side table. Lines without a record are kept as runs, from which a
 * record's line number is worked out again.
 */
#include "TransactionList.h"

#include "NameAndMemo.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <new>

void NameBlock::reserve(std::size_t capacity)
{
    // m_size never exceeds m_capacity, so the subtraction cannot wrap.
    if (capacity > m_capacity)
        grow(capacity - m_size);
}

void NameBlock::grow(std::size_t size)
{
    // Keeps the sum m_size + size below from wrapping round to a small allocation.
    if (size > std::numeric_limits<std::size_t>::max() / 2 - m_size)
        throw std::bad_alloc();
    const std::size_t capacity = std::max(m_capacity * 2, m_size + size);
    std::unique_ptr<char[]> larger(new char[capacity]);
    if (m_size != 0)
        std::memcpy(larger.get(), m_data.get(), m_size);
    m_data = std::move(larger);
    m_capacity = capacity;
}

// Until m_size moves here, a name written at nameRoom() is not part of the block, and the next one
// overwrites it. In an empty block a 5-byte name has its fields at 0 to 11 and its text at 12 to
// 16; m_size becomes 17 and 12 is returned.
std::size_t NameBlock::commitName(const char* end)
{
    char* const fieldsAt = m_data.get() + m_size;
    char* const start = fieldsAt + kFieldsSize;
    const std::string_view name(start, static_cast<std::size_t>(end - start));
    const DescriptionFields split = SplitDescription(name);
    NameFields fields;
    fields.size = static_cast<std::uint32_t>(name.size());
    fields.nameLength = static_cast<std::uint16_t>(split.name.size());
    fields.memoLength = static_cast<std::uint16_t>(split.memo.size());
    fields.memoCut = split.memoCut;
    fields.reserved = name.find_first_of("&<>") != std::string_view::npos;
    // Copied bytewise because names of any length come before, so this place need not be aligned.
    std::memcpy(fieldsAt, &fields, sizeof fields);
    m_size = static_cast<std::size_t>(end - m_data.get());
    return static_cast<std::size_t>(start - m_data.get());
}

bool NameBlock::holds(std::string_view name) const
{
    // Pointers into different objects have no order of their own; std::less gives them one.
    const std::less<const char*> before;
    if (before(name.data(), m_data.get() + kFieldsSize) || before(m_data.get() + m_size, name.data() + name.size()))
        return false;
    // The stored size must match too: the first part of a stored name is not itself a stored name.
    return fieldsAt(static_cast<std::size_t>(name.data() - m_data.get())).size == name.size();
}

bool TransactionList::add(const Transaction& record, std::size_t line)
{
    const std::string_view name = record.name;
    if (name.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    std::size_t nameOffset = 0;
    if (m_names.holds(name)) {
        nameOffset = static_cast<std::size_t>(name.data() - m_names.data());
    } else {
        char* const room = m_names.nameRoom(name.size());
        // An empty view may have a null pointer, which memcpy must not be given.
        if (!name.empty())
            std::memcpy(room, name.data(), name.size());
        nameOffset = m_names.commitName(room + name.size());
    }

    const Timestamp& t = record.time;
    // The six small ranges in one test: a negative value has its high bits set too.
    const auto bits = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };
    // Year 2024 with serial 7 gives 0; serial 4294967296 leaves a 1 after the shift and makes the
    // record wide.
    const bool narrow = ((bits(t.month) | bits(t.day) | bits(t.hour) | bits(t.minute) | bits(t.second)) >> 8 |
                         bits(t.year) >> 16 | static_cast<std::uint64_t>(record.serial) >> 32) == 0;
    auto flags = static_cast<std::uint8_t>(static_cast<std::uint8_t>(record.type) |
                                           (record.amountWithoutDigits ? kAmountWithoutDigits : 0) |
                                           (record.balanceWithoutDigits ? kBalanceWithoutDigits : 0));
    std::uint32_t serial = static_cast<std::uint32_t>(record.serial);
    if (!narrow) {
        if (m_wide.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::bad_alloc();
        serial = static_cast<std::uint32_t>(m_wide.size());
        m_wide.push_back({t, record.serial});
        flags |= kWide;
    }
    const std::size_t without = m_linesWithoutRecord.empty() ? 0 : m_linesWithoutRecord.back().linesSoFar;
    if (m_records.size() + without + 1 < line)
        m_linesWithoutRecord.push_back({m_records.size(), line - 1 - m_records.size()});
    m_records.push_back({record.amount, record.balance, nameOffset, serial, static_cast<std::uint32_t>(name.size()),
                         static_cast<std::uint16_t>(t.year), static_cast<std::uint8_t>(t.month),
                         static_cast<std::uint8_t>(t.day), static_cast<std::uint8_t>(t.hour),
                         static_cast<std::uint8_t>(t.minute), static_cast<std::uint8_t>(t.second), flags});
    return true;
}

void TransactionList::reserve(std::size_t records, std::size_t nameBytes)
{
    m_records.reserve(records);
    m_names.reserve(nameBytes);
}

Transaction TransactionList::front() const
{
    return view(m_records.front());
}

Transaction TransactionList::back() const
{
    return view(m_records.back());
}

// The index is not checked. The result's name points into the block, so it must not be used after
// an append that makes the block grow.
Transaction TransactionList::at(std::size_t index) const
{
    return view(m_records[index]);
}

TransactionList::const_iterator TransactionList::begin() const
{
    return {this, m_records.data()};
}

TransactionList::const_iterator TransactionList::end() const
{
    return {this, m_records.data() + m_records.size()};
}

std::size_t TransactionList::lineOf(std::size_t index) const
{
    // The last run before the record, if any.
    const auto after = std::upper_bound(
        m_linesWithoutRecord.begin(), m_linesWithoutRecord.end(), index,
        [](std::size_t i, const LinesWithoutRecord& run) { return i < run.recordsBefore; });
    // In the example in add(), index 2 finds the run {2, 2} and gives 2 + 1 + 2 = 5.
    return index + 1 + (after == m_linesWithoutRecord.begin() ? 0 : std::prev(after)->linesSoFar);
}

// Entries hold indexes into m_wide and offsets into m_names, so these are emptied together.
void TransactionList::clear()
{
    m_records.clear();
    m_wide.clear();
    m_names.clear();
    m_linesWithoutRecord.clear();
    m_bank = {};
    m_sources.clear();
}
