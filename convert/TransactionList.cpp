#include "TransactionList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "ByteScan.h"
#include "RunBoth.h"
#include "TextModeReader.h"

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
            p = bytescan::Find(p, end, '"');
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

ConvertStatus TransactionList::Read(ByteSource& input)
{
    clear();
    if (const auto size = input.sizeHint()) {
        // Reserved address space costs no memory until something is stored in it, and spares the
        // list the copies of growing. A name takes at most three bytes for each byte of the file.
        try {
            m_data.records.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(*size / kShortestLine + 1, m_data.records.max_size())));
            m_data.names.reserve(
                static_cast<std::size_t>(std::min<std::uint64_t>(*size * 3, m_data.names.max_size() / 2)));
        } catch (const std::exception&) {
            // Only an optimisation: grow as we go.
        }
    }
    TextModeReader reader(input);
    ConvertStatus status = readRecords(reader);
    indexNames();
    return status;
}

ConvertStatus TransactionList::readRecords(TextModeReader& reader)
{
    std::string_view line;
    if (!reader.nextLine(line)) {
        if (reader.failed())
            return {ConvertError::CannotOpenCsv, 0, "the file cannot be read"};
        return BadFormat(1, "the file is empty");
    }
    const std::string_view header = Header();
    if (line.substr(0, header.size()) != header)
        return BadFormat(1, "the first line is not the bank's header");

    // A large file is read a buffer at a time; the buffer's lines are split between this thread and
    // a second one, whose records join the list after this thread's.
    constexpr std::size_t kLinesWorthAThread = 4096;
    std::vector<std::string_view> lines;
    Storage secondHalf; // reused, so its memory is allocated once
    while (reader.nextLines(lines)) {
        const std::size_t firstLine = reader.lineNumber() + 1 - lines.size();
        const std::size_t half = lines.size() >= kLinesWorthAThread ? lines.size() / 2 : lines.size();
        std::optional<LineError> error;
        std::optional<LineError> secondError;
        const auto parseFirstHalf = [&] { error = parseLines(lines.data(), half, m_data); };
        if (half == lines.size()) {
            parseFirstHalf();
        } else {
            RunBoth(parseFirstHalf,
                    [&] { secondError = parseLines(lines.data() + half, lines.size() - half, secondHalf); });
        }
        if (!error && secondError) {
            append(secondHalf); // the records of the lines before the refused one
            error = LineError{half + secondError->index, std::move(secondError->reason)};
        }
        if (error) {
            const std::size_t lineNumber = firstLine + error->index;
            if (lineNumber == reader.lineCutByCtrlZ())
                error->reason += " (the line is cut short by a Ctrl-Z byte)";
            return BadFormat(lineNumber, std::move(error->reason));
        }
        if (half != lines.size())
            append(secondHalf);
    }
    if (reader.failed())
        return {ConvertError::CannotOpenCsv, reader.lineNumber(), "the file cannot be read to its end"};
    return {};
}

std::optional<TransactionList::LineError> TransactionList::parseLines(const std::string_view* lines, std::size_t count,
                                                                      Storage& into) const
{
    FieldTable fields;
    Transaction record;
    std::string reason;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) {
            into.skippedLines.push_back(into.records.size());
            continue;
        }
        SplitLine(line, fields);
        if (fields.hasNul)
            return LineError{i, "the line holds a NUL byte"};

        const std::size_t namesBefore = into.names.size();
        switch (ParseFields(fields, record, into.names, reason)) {
        case ParseResult::Skip:
            into.names.resize(namesBefore);
            into.skippedLines.push_back(into.records.size());
            continue;
        case ParseResult::Bad:
            into.names.resize(namesBefore);
            return LineError{i, std::move(reason)};
        case ParseResult::Record:
            break;
        }
        const std::size_t nameLength = into.names.size() - namesBefore;
        if (nameLength > std::numeric_limits<std::uint32_t>::max())
            return LineError{i, "the description is too long"};
        into.records.push_back({record.time, record.serial, record.amount, record.balance,
                                static_cast<std::uint32_t>(nameLength), record.type});
    }
    return std::nullopt;
}

// Moves the records of `more` to the end of the list, leaving `more` empty for reuse.
void TransactionList::append(Storage& more)
{
    for (const std::size_t skipped : more.skippedLines)
        m_data.skippedLines.push_back(m_data.records.size() + skipped);
    m_data.records.insert(m_data.records.end(), more.records.begin(), more.records.end());
    m_data.names += more.names;
    more.records.clear();
    more.names.clear();
    more.skippedLines.clear();
}

// Notes where every 64th record's name starts, so that at() needs only a short walk.
void TransactionList::indexNames()
{
    std::size_t offset = 0;
    for (std::size_t i = 0; i < m_data.records.size(); ++i) {
        if (i % kCheckpointEvery == 0)
            m_nameCheckpoints.push_back(offset);
        offset += m_data.records[i].nameLength;
    }
}

Transaction TransactionList::view(const Record& record, const char* name)
{
    Transaction t;
    t.time = record.time;
    t.serial = record.serial;
    t.name = {name, record.nameLength};
    t.type = record.type;
    t.amount = record.amount;
    t.balance = record.balance;
    return t;
}

Transaction TransactionList::front() const
{
    return view(m_data.records.front(), m_data.names.data());
}

Transaction TransactionList::back() const
{
    const Record& last = m_data.records.back();
    return view(last, m_data.names.data() + m_data.names.size() - last.nameLength);
}

Transaction TransactionList::at(std::size_t index) const
{
    const std::size_t checkpoint = index / kCheckpointEvery;
    std::size_t offset = m_nameCheckpoints[checkpoint];
    for (std::size_t i = checkpoint * kCheckpointEvery; i < index; ++i)
        offset += m_data.records[i].nameLength;
    return view(m_data.records[index], m_data.names.data() + offset);
}

TransactionList::const_iterator TransactionList::begin() const
{
    return {m_data.records.data(), m_data.names.data()};
}

TransactionList::const_iterator TransactionList::end() const
{
    return {m_data.records.data() + m_data.records.size(), m_data.names.data() + m_data.names.size()};
}

std::size_t TransactionList::lineOf(std::size_t index) const
{
    const auto skipped =
        std::upper_bound(m_data.skippedLines.begin(), m_data.skippedLines.end(), index) - m_data.skippedLines.begin();
    return index + 2 + static_cast<std::size_t>(skipped);
}

void TransactionList::clear()
{
    m_data.records.clear();
    m_data.names.clear();
    m_nameCheckpoints.clear();
    m_data.skippedLines.clear();
}
