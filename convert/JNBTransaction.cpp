#include "JNBTransaction.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "Cp932.h"
#include "Decimal.h"
#include "FormatText.h"
#include "platform/Catalogue.h"

namespace {

enum Column {
    kYear,
    kMonth,
    kDay,
    kHour,
    kMinute,
    kSecond,
    kSerial,
    kDescription,
    kPaidOut,
    kPaidIn,
    kBalance,
};

// The columns as the reasons name them.
const char* const kColumnNames[] = {
    TranslateLater("year"),
    TranslateLater("month"),
    TranslateLater("day"),
    TranslateLater("hour"),
    TranslateLater("minute"),
    TranslateLater("second"),
    TranslateLater("sequence number"),
    TranslateLater("description"),
    TranslateLater("amount paid out"),
    TranslateLater("amount paid in"),
    TranslateLater("balance"),
};

std::string OutOfRange(int column)
{
    // TRANSLATORS: %s is a column's name: year, month, ..., balance.
    return FormatText(Translate("the %s is out of range"), Translate(kColumnNames[column]));
}

bool ReadInt32(std::string_view text, std::int32_t& value)
{
    std::int64_t wide = 0;
    if (!ParseDecimal(text, wide) || wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(wide);
    return true;
}

// The readers of a line in the shape the bank writes. Each starts at a field's first byte and
// returns where it stopped, or null when the text is not of the shape. The bytes read ahead end at a
// line feed, which stops every one of them, so none needs to watch for the end of the bytes; a
// quote before it is always followed by another byte.

// The digits up to the field's closing quote, at most 18 of them so that the value always fits.
// Returns the position of the quote.
const char* ReadDigits(const char* p, std::uint64_t& value)
{
    const char* const start = p;
    std::uint64_t digits = 0;
    for (unsigned digit; (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
        digits = digits * 10 + digit;
    value = digits;
    return *p == '"' && p - start <= 18 ? p : nullptr;
}

// From a field's closing quote over the comma to the next field's first byte.
const char* NextField(const char* p)
{
    return p != nullptr && p[1] == ',' && p[2] == '"' ? p + 3 : nullptr;
}

bool FitsInt32(std::uint64_t value)
{
    return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
}

} // namespace

// Descriptions met before, by their bytes in the file. A statement repeats its descriptions (the same
// employer, landlord, bills, shops and cash machines month after month), so each is decoded and
// stored once, and its kind worked out once for each direction; later lines with the same bytes
// share its name. A few entries, each holding one short description and overwritten by the next
// that falls on it, keep the memory small whatever the file.
class JNBTransaction::DescriptionCache {
public:
    static constexpr std::size_t kLongest = 44; // longer descriptions are decoded every time

    struct Entry {
        std::uint32_t size = kNone; // of `bytes`; kNone while the entry is free
        char bytes[kLongest];
        std::uint32_t nameLength;
        std::size_t nameOffset;
        std::int8_t type[2]; // by direction (withdrawal, deposit): the TransactionType, or -1 until known
    };

    // The entry for `description`, whether it holds it or not.
    Entry& slot(std::string_view description)
    {
        return m_entries[std::hash<std::string_view>{}(description) % kEntries];
    }
    static bool holds(const Entry& entry, std::string_view description)
    {
        return entry.size == description.size() && std::memcmp(entry.bytes, description.data(), entry.size) == 0;
    }
    void clear() { std::fill(std::begin(m_entries), std::end(m_entries), Entry{}); }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    static constexpr std::size_t kEntries = 1024;
    Entry m_entries[kEntries];
};

JNBTransaction::JNBTransaction() = default;
JNBTransaction::~JNBTransaction() = default;

void JNBTransaction::BeginRead()
{
    if (m_descriptions)
        m_descriptions->clear();
}

// Shift-JIS, written as octal escapes; the parentheses, quotes and commas are ASCII.
std::string_view JNBTransaction::BankHeader()
{
    static constexpr std::string_view header = "\"\221\200\215\354\223\372(\224N)\","            // 操作日(年)
                                               "\"\221\200\215\354\223\372(\214\216)\","         // 操作日(月)
                                               "\"\221\200\215\354\223\372(\223\372)\","         // 操作日(日)
                                               "\"\221\200\215\354\216\236\215\217(\216\236)\"," // 操作時刻(時)
                                               "\"\221\200\215\354\216\236\215\217(\225\252)\"," // 操作時刻(分)
                                               "\"\221\200\215\354\216\236\215\217(\225b)\","    // 操作時刻(秒)
                                               "\"\216\346\210\370\217\207\224\324\215\206\","   // 取引順番号
                                               "\"\223E\227v\","                                 // 摘要
                                               "\"\202\250\216x\225\245\213\340\212z\","         // お支払金額
                                               "\"\202\250\227a\202\350\213\340\212z\","         // お預り金額
                                               "\"\216c\215\202\"";                              // 残高
    static_assert(header.size() == 136);
    return header;
}

const TypeRule kDepositRules[] = {
    {"\227\230\221\247", TransactionType::INT},     // 利息
    {"\220U\215\236 ", TransactionType::DIRECTDEP}, // 振込 (with an ASCII space)
    {{}, TransactionType::DEP},
};

const TypeRule kWithdrawalRules[] = {
    {"\202`\202s\202l", TransactionType::ATM}, // ＡＴＭ (full-width)
    {{}, TransactionType::DEBIT},
};

void ApplyTypeRules(Transaction& record, std::string_view description, const TypeRule* table)
{
    for (; table->keyword.data() != nullptr; ++table) {
        if (description.find(table->keyword) != std::string_view::npos)
            break;
    }
    record.type = table->type;
}

// Nearly every line of the bank's file has one shape: eleven quoted fields with one comma between
// them, the numbers in plain digits, nothing before the first quote and nothing after the last but
// the line's end. Such a line is read here in one pass over the bytes read ahead, its description
// decoded on the way. Any other line, and one of this shape that holds something the general way has
// to judge (a time beyond 32 bits, a control byte in the description), is left to the general way.
std::size_t JNBTransaction::ReadPlainLine(std::string_view ahead, Transaction& record, NameBlock& names)
{
    std::uint64_t year, month, day, hour, minute, second, serial, paidOut, paidIn, balance;
    const char* p = ahead.data();
    const char* const aheadEnd = p + ahead.size();
    if (*p != '"')
        return 0;
    p = NextField(ReadDigits(p + 1, year));
    p = p ? NextField(ReadDigits(p, month)) : nullptr;
    p = p ? NextField(ReadDigits(p, day)) : nullptr;
    p = p ? NextField(ReadDigits(p, hour)) : nullptr;
    p = p ? NextField(ReadDigits(p, minute)) : nullptr;
    p = p ? NextField(ReadDigits(p, second)) : nullptr;
    p = p ? NextField(ReadDigits(p, serial)) : nullptr;
    if (p == nullptr)
        return 0;

    // A description met before is known by its bytes up to the next quote; a new one is decoded up to
    // its closing quote (and the line left to the general way if a control byte comes first).
    if (!m_descriptions)
        m_descriptions = std::make_unique<DescriptionCache>();
    const char* const description = p;
    const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(aheadEnd - p)));
    DescriptionCache::Entry* entry = nullptr;
    bool known = false;
    if (quote != nullptr && quote - p <= static_cast<std::ptrdiff_t>(DescriptionCache::kLongest)) {
        const std::string_view bytes(p, static_cast<std::size_t>(quote - p));
        entry = &m_descriptions->slot(bytes);
        known = DescriptionCache::holds(*entry, bytes);
    }
    Utf8Written name;
    if (known) {
        p = quote;
    } else {
        name = WriteUtf8Field(p, names.room(Utf8Capacity(ahead.size())));
        p = name.stop;
    }
    p = *p == '"' ? NextField(p) : nullptr;
    if (p == nullptr)
        return 0;
    const std::string_view sjis(description, static_cast<std::size_t>(p - 3 - description));

    const char* const paidOutText = p;
    p = ReadDigits(p, paidOut);
    const bool deposit = p == paidOutText;
    p = NextField(p);
    p = p ? NextField(ReadDigits(p, paidIn)) : nullptr;
    p = p ? ReadDigits(p, balance) : nullptr;
    if (p == nullptr)
        return 0;
    const char* lineFeed = p + 1;
    if (*lineFeed == '\r')
        ++lineFeed;
    if (*lineFeed != '\n' || lineFeed == aheadEnd)
        return 0;
    if (!FitsInt32(year) || !FitsInt32(month) || !FitsInt32(day) || !FitsInt32(hour) || !FitsInt32(minute) ||
        !FitsInt32(second))
        return 0;

    if (known) {
        record.name = {names.data() + entry->nameOffset, entry->nameLength};
    } else {
        const std::size_t offset = names.size();
        names.commit(name.end);
        record.name = {names.data() + offset, names.size() - offset};
        if (entry != nullptr) {
            entry->size = static_cast<std::uint32_t>(sjis.size());
            std::memcpy(entry->bytes, sjis.data(), sjis.size());
            entry->nameOffset = offset;
            entry->nameLength = static_cast<std::uint32_t>(record.name.size());
            entry->type[0] = entry->type[1] = -1;
        }
    }
    if (entry != nullptr && entry->type[deposit] >= 0) {
        record.type = static_cast<TransactionType>(entry->type[deposit]);
    } else {
        ApplyTypeRules(record, sjis, deposit ? kDepositRules : kWithdrawalRules);
        if (entry != nullptr)
            entry->type[deposit] = static_cast<std::int8_t>(record.type);
    }
    record.time = {static_cast<std::int32_t>(year),   static_cast<std::int32_t>(month),
                   static_cast<std::int32_t>(day),    static_cast<std::int32_t>(hour),
                   static_cast<std::int32_t>(minute), static_cast<std::int32_t>(second)};
    record.serial = static_cast<std::int64_t>(serial);
    record.amount = deposit ? static_cast<std::int64_t>(paidIn) : -static_cast<std::int64_t>(paidOut);
    record.balance = static_cast<std::int64_t>(balance);
    return static_cast<std::size_t>(lineFeed + 1 - ahead.data());
}

JNBTransaction::ParseResult JNBTransaction::ParseFields(const FieldTable& fields, Transaction& record, NameBlock& names,
                                                        std::string& reason) const
{
    if (fields.separators + 1 < FieldTable::kFieldCount) {
        const std::size_t count = fields.separators + 1;
        reason = FormatText(TranslatePlural("the line has %s field, fewer than eleven",
                                            "the line has %s fields, fewer than eleven", count),
                            std::to_string(count).c_str());
        return ParseResult::Bad;
    }
    constexpr std::uint32_t kAllColumns = (1u << (kBalance + 1)) - 1;
    if ((fields.quotedMask & kAllColumns) != kAllColumns) {
        const int column = std::countr_one(fields.quotedMask);
        // TRANSLATORS: the first %s is a column's name, the second its number, counted from 1.
        reason = FormatText(Translate("the %s (field %s) is not in quotes"), Translate(kColumnNames[column]),
                            std::to_string(column + 1).c_str());
        return ParseResult::Bad;
    }

    std::int32_t* const timeParts[] = {&record.time.year, &record.time.month,  &record.time.day,
                                       &record.time.hour, &record.time.minute, &record.time.second};
    for (int column = kYear; column <= kSecond; ++column) {
        if (!ReadInt32(fields.text[column], *timeParts[column])) {
            reason = OutOfRange(column);
            return ParseResult::Bad;
        }
    }
    if (!ParseDecimal(fields.text[kSerial], record.serial)) {
        reason = OutOfRange(kSerial);
        return ParseResult::Bad;
    }

    const std::string_view description = fields.text[kDescription];
    const std::string_view paidOut = fields.text[kPaidOut];
    if (paidOut.empty()) {
        ApplyTypeRules(record, description, kDepositRules);
        if (!ParseDecimal(fields.text[kPaidIn], record.amount)) {
            reason = OutOfRange(kPaidIn);
            return ParseResult::Bad;
        }
    } else {
        ApplyTypeRules(record, description, kWithdrawalRules);
        std::int64_t paid = 0;
        if (!ParseDecimal(paidOut, paid) || paid == std::numeric_limits<std::int64_t>::min()) {
            reason = OutOfRange(kPaidOut);
            return ParseResult::Bad;
        }
        record.amount = -paid;
    }
    const Utf8Written name = WriteUtf8(description, names.room(Utf8Capacity(description.size())));
    names.commit(name.end);
    if (!ParseDecimal(fields.text[kBalance], record.balance)) {
        reason = OutOfRange(kBalance);
        return ParseResult::Bad;
    }
    return ParseResult::Record;
}
