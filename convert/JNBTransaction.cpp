#include "JNBTransaction.h"

#include <bit>
#include <limits>

#include "Cp932.h"
#include "Decimal.h"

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

const char* const kColumnNames[] = {
    "year",           "month",   "day", "hour", "minute", "second", "sequence number", "description", "amount paid out",
    "amount paid in", "balance",
};

std::string OutOfRange(int column)
{
    return std::string("the ") + kColumnNames[column] + " is out of range";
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

// The fields of a line in the shape the bank writes: the numbers as values, the description as it
// stands in the file.
struct PlainLine {
    std::uint64_t number[kBalance + 1]; // by column; the description's entry is unused
    std::string_view description;
    bool paidOutEmpty = false;
};

// Reads a line of the shape the bank writes: eleven quoted fields with one comma between them, the
// numbers plain digits (at most 18, so that they always fit), nothing before the first quote or after
// the last. Returns false for any other line, which is left to the general way.
bool ReadPlainLine(std::string_view line, PlainLine& plain)
{
    if (line.size() < 2 || line.front() != '"' || line.back() != '"')
        return false;
    // The line ends in a quote, and each field below ends at the first quote it meets, so no search
    // needs to watch for the end of the line.
    const char* const last = line.data() + line.size() - 1;
    const char* p = line.data() + 1;
    for (int column = kYear;; ++column) {
        const char* const start = p;
        if (column == kDescription) {
            while (*p != '"')
                ++p;
            plain.description = {start, static_cast<std::size_t>(p - start)};
        } else {
            std::uint64_t value = 0;
            for (unsigned digit; (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
                value = value * 10 + digit;
            if (*p != '"' || p - start > 18)
                return false;
            plain.number[column] = value;
            if (column == kPaidOut)
                plain.paidOutEmpty = p == start;
        }
        if (column == kBalance)
            return p == last;
        // Before the last quote there is always a byte after this one, and after a comma too.
        if (p == last || p[1] != ',' || p[2] != '"')
            return false;
        p += 3;
    }
}

} // namespace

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

// Nearly every line of the bank's file has the plain shape, which is read here in one pass over its
// bytes; any other line, and a plain one that holds something unusual (a NUL byte, a time beyond 32
// bits), is read the general way, which also finds the reason to refuse it.
JNBTransaction::ParseResult JNBTransaction::ParseLine(std::string_view line, Transaction& record, NameBlock& names,
                                                      std::string& reason) const
{
    PlainLine plain;
    if (ReadPlainLine(line, plain)) {
        constexpr std::uint64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
        const Utf8Written name = WriteUtf8(plain.description, names.room(Utf8Capacity(plain.description.size())));
        if (!name.hasNul && plain.number[kYear] <= kInt32Max && plain.number[kMonth] <= kInt32Max &&
            plain.number[kDay] <= kInt32Max && plain.number[kHour] <= kInt32Max && plain.number[kMinute] <= kInt32Max &&
            plain.number[kSecond] <= kInt32Max) {
            names.commit(name.end);
            record.nameIsPlain = !name.hasOfxMarkup;
            record.time = {
                static_cast<std::int32_t>(plain.number[kYear]),   static_cast<std::int32_t>(plain.number[kMonth]),
                static_cast<std::int32_t>(plain.number[kDay]),    static_cast<std::int32_t>(plain.number[kHour]),
                static_cast<std::int32_t>(plain.number[kMinute]), static_cast<std::int32_t>(plain.number[kSecond])};
            record.serial = static_cast<std::int64_t>(plain.number[kSerial]);
            if (plain.paidOutEmpty) {
                ApplyTypeRules(record, plain.description, kDepositRules);
                record.amount = static_cast<std::int64_t>(plain.number[kPaidIn]);
            } else {
                ApplyTypeRules(record, plain.description, kWithdrawalRules);
                record.amount = -static_cast<std::int64_t>(plain.number[kPaidOut]);
            }
            record.balance = static_cast<std::int64_t>(plain.number[kBalance]);
            return ParseResult::Record;
        }
    }
    return TransactionList::ParseLine(line, record, names, reason);
}

JNBTransaction::ParseResult JNBTransaction::ParseFields(const FieldTable& fields, Transaction& record, NameBlock& names,
                                                        std::string& reason) const
{
    if (fields.separators + 1 < FieldTable::kFieldCount) {
        reason = "the line has " + std::to_string(fields.separators + 1) + " fields, fewer than eleven";
        return ParseResult::Bad;
    }
    constexpr std::uint32_t kAllColumns = (1u << (kBalance + 1)) - 1;
    if ((fields.quotedMask & kAllColumns) != kAllColumns) {
        const int column = std::countr_one(fields.quotedMask);
        reason =
            "the " + std::string(kColumnNames[column]) + " (field " + std::to_string(column + 1) + ") is not in quotes";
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
    record.nameIsPlain = !name.hasOfxMarkup;
    if (!ParseDecimal(fields.text[kBalance], record.balance)) {
        reason = OutOfRange(kBalance);
        return ParseResult::Bad;
    }
    return ParseResult::Record;
}
