#include "TransactionList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "Cp932.h"
#include "FormatText.h"
#include "TextModeReader.h"
#include "platform/Catalogue.h"

namespace {

// Eleven empty quoted fields, ten commas and a line feed: no data line can be shorter, so the file
// size divided by this bounds the number of records.
constexpr std::uint64_t kShortestLine = 33;

ConvertStatus BadFormat(std::size_t line, std::string reason)
{
    return {ConvertError::BadFormat, line, std::move(reason)};
}

} // namespace

void SplitLine(std::string_view line, FieldTable& fields)
{
    fields.quotedMask = 0;
    fields.hasNul = !line.empty() && std::memchr(line.data(), '\0', line.size()) != nullptr;

    const char* p = line.data();
    const char* const end = p + line.size();
    std::size_t slot = 0;
    // Outside quotes only '"' and ',' mean anything; inside, only the closing '"'.
    while (p != end) {
        const char c = *p++;
        if (c == ',') {
            ++slot;
        } else if (c == '"') {
            const char* const fieldStart = p;
            p = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
            if (p == nullptr)
                p = end;
            if (slot < FieldTable::kFieldCount) {
                fields.quotedMask |= 1u << slot;
                fields.text[slot] = {fieldStart, static_cast<std::size_t>(p - fieldStart)};
            }
            if (p != end)
                ++p; // the closing quote
        }
    }
    fields.separators = slot;
}

void NameBlock::reserve(std::size_t capacity)
{
    if (capacity > m_capacity)
        grow(capacity - m_size);
}

void NameBlock::grow(std::size_t size)
{
    if (size > std::numeric_limits<std::size_t>::max() / 2 - m_size)
        throw std::bad_alloc();
    const std::size_t capacity = std::max(m_capacity * 2, m_size + size);
    std::unique_ptr<char[]> larger(new char[capacity]);
    if (m_size != 0)
        std::memcpy(larger.get(), m_data.get(), m_size);
    m_data = std::move(larger);
    m_capacity = capacity;
}

ConvertStatus TransactionList::Read(ByteSource& input, std::size_t blockSize)
{
    clear();
    if (const auto size = input.sizeHint()) {
        // Reserved address space costs no memory until something is stored in it, and spares the
        // list the copies of growing. A name takes at most three bytes for each byte of the file.
        try {
            m_records.reserve(
                static_cast<std::size_t>(std::min<std::uint64_t>(*size / kShortestLine + 1, m_records.max_size())));
            m_names.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(Utf8Capacity(*size), std::numeric_limits<std::size_t>::max() / 4)));
        } catch (const std::exception&) {
            // Only an optimisation: grow as we go.
        }
    }
    BeginRead();
    TextModeReader reader(input, blockSize);
    return readRecords(reader);
}

ConvertStatus TransactionList::readRecords(TextModeReader& reader)
{
    // Only as much of the first line is read as the header needs, so that a file that is not the
    // bank's is refused after its first block even when it has no line feed at all.
    const std::string_view header = Header();
    std::string start;
    if (!reader.lineStart(header.size(), start)) {
        if (reader.failed())
            return {ConvertError::CannotOpenCsv, 0, Translate("the file cannot be read")};
        return BadFormat(1, Translate("the file is empty"));
    }
    if (start != header)
        return BadFormat(1, Translate("the first line is not the bank's header"));

    std::string_view line;
    Transaction record;
    std::string reason;
    for (;;) {
        if (const std::size_t length = ReadPlainLine(reader.ahead(), record, m_names)) {
            reader.skipLine(length);
            const auto nameOffset = static_cast<std::size_t>(record.name.data() - m_names.data());
            if (!addRecord(record, nameOffset, record.name.size(), reason))
                return BadFormat(reader.lineNumber(), std::move(reason));
            continue;
        }
        if (!reader.nextLine(line))
            break;
        if (!addLine(line, record, reason)) {
            if (reader.lineNumber() == reader.lineCutByCtrlZ())
                // TRANSLATORS: %s is what is wrong with the line, which the Ctrl-Z byte explains.
                reason = FormatText(Translate("%s (the line is cut short by a Ctrl-Z byte)"), reason.c_str());
            return BadFormat(reader.lineNumber(), std::move(reason));
        }
    }
    if (reader.failed())
        return {ConvertError::CannotOpenCsv, reader.lineNumber(), Translate("the file cannot be read to its end")};
    return {};
}

std::size_t TransactionList::ReadPlainLine(std::string_view, Transaction&, NameBlock&)
{
    return 0;
}

// Adds the record of one line after the header; returns false, with the reason, when the line is
// refused. `record` is only scratch space, reused from line to line.
bool TransactionList::addLine(std::string_view line, Transaction& record, std::string& reason)
{
    if (line.empty()) {
        m_skippedLines.push_back(m_records.size());
        return true;
    }
    FieldTable fields;
    SplitLine(line, fields);
    if (fields.hasNul) {
        reason = Translate("the line holds a NUL byte");
        return false;
    }
    const std::size_t namesBefore = m_names.size();
    switch (ParseFields(fields, record, m_names, reason)) {
    case ParseResult::Skip:
        m_names.truncate(namesBefore);
        m_skippedLines.push_back(m_records.size());
        return true;
    case ParseResult::Bad:
        m_names.truncate(namesBefore);
        return false;
    case ParseResult::Record:
        break;
    }
    if (!addRecord(record, namesBefore, m_names.size() - namesBefore, reason)) {
        m_names.truncate(namesBefore);
        return false;
    }
    return true;
}

// Stores `record`, whose name stands in the names at `nameOffset`.
bool TransactionList::addRecord(const Transaction& record, std::size_t nameOffset, std::size_t nameLength,
                                std::string& reason)
{
    if (nameLength > std::numeric_limits<std::uint32_t>::max()) {
        reason = Translate("the description is too long");
        return false;
    }
    const Timestamp& t = record.time;
    const auto fitsByte = [](std::int32_t value) { return value >= 0 && value <= 0xFF; };
    const bool narrow = t.year >= 0 && t.year <= 0xFFFF && fitsByte(t.month) && fitsByte(t.day) && fitsByte(t.hour) &&
                        fitsByte(t.minute) && fitsByte(t.second) && record.serial >= 0 &&
                        record.serial <= std::numeric_limits<std::uint32_t>::max();
    auto flags = static_cast<std::uint8_t>(record.type);
    std::uint32_t serial = static_cast<std::uint32_t>(record.serial);
    if (!narrow) {
        if (m_wide.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::bad_alloc();
        serial = static_cast<std::uint32_t>(m_wide.size());
        m_wide.push_back({t, record.serial});
        flags |= kWide;
    }
    m_records.push_back({record.amount, record.balance, nameOffset, serial, static_cast<std::uint32_t>(nameLength),
                         static_cast<std::uint16_t>(t.year), static_cast<std::uint8_t>(t.month),
                         static_cast<std::uint8_t>(t.day), static_cast<std::uint8_t>(t.hour),
                         static_cast<std::uint8_t>(t.minute), static_cast<std::uint8_t>(t.second), flags});
    return true;
}

Transaction TransactionList::front() const
{
    return view(m_records.front());
}

Transaction TransactionList::back() const
{
    return view(m_records.back());
}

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
    const auto skipped = std::upper_bound(m_skippedLines.begin(), m_skippedLines.end(), index) - m_skippedLines.begin();
    return index + 2 + static_cast<std::size_t>(skipped);
}

void TransactionList::clear()
{
    m_records.clear();
    m_wide.clear();
    m_names.clear();
    m_skippedLines.clear();
}
