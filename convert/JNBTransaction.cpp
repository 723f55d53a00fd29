#include "JNBTransaction.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

#include "BufferedWriter.h"
#include "FormatText.h"
#include "TypeRules.h"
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

// Shift-JIS, written as octal escapes; the parentheses are ASCII.
constexpr BankColumn kColumns[] = {
    {"year", "\221\200\215\354\223\372(\224N)", true},                   // 操作日(年)
    {"month", "\221\200\215\354\223\372(\214\216)", true},              // 操作日(月)
    {"day", "\221\200\215\354\223\372(\223\372)", true},                // 操作日(日)
    {"hour", "\221\200\215\354\216\236\215\217(\216\236)", true},     // 操作時刻(時)
    {"minute", "\221\200\215\354\216\236\215\217(\225\252)", true},   // 操作時刻(分)
    {"second", "\221\200\215\354\216\236\215\217(\225b)", true},       // 操作時刻(秒)
    {"sequence number", "\216\346\210\370\217\207\224\324\215\206", true}, // 取引順番号
    {"description", "\223E\227v", false},                                  // 摘要
    {"amount paid out", "\202\250\216x\225\245\213\340\212z", true},      // お支払金額
    {"amount paid in", "\202\250\227a\202\350\213\340\212z", true},       // お預り金額
    {"balance", "\216c\215\202", true},                                  // 残高
};
static_assert(std::size(kColumns) == kBalance + 1);
static_assert(std::size(kColumns) <= FieldTable::kFieldCount);

// The transaction id: the date ("%04d%02d%02d") and the bank's sequence number ("%07d").
char* JnbFitId(char* out, const Transaction& record)
{
    out = FormatDecimal(out, record.time.year, 4, '0');
    out = FormatDecimal(out, record.time.month, 2, '0');
    out = FormatDecimal(out, record.time.day, 2, '0');
    return FormatDecimal(out, record.serial, 7, '0');
}

// The id is made of the date and the sequence number: a warning names those, which the user finds in
// the file.
std::string JnbFitIdSource(const Transaction& record)
{
    char date[48];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d", static_cast<int>(record.time.year),
                  static_cast<int>(record.time.month), static_cast<int>(record.time.day));
    // TRANSLATORS: the date as in 2026/10/30, then the sequence number.
    return FormatText(Translate("the date %s and sequence number %s"), date, std::to_string(record.serial).c_str());
}

// The way back from an id: eight digits of the date, then the sequence number's digits.
std::optional<std::int64_t> JnbSerialOfFitId(std::string_view id)
{
    if (id.size() < 9 || id.size() > 8 + 18 || id.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t serial = 0;
    for (std::size_t i = 8; i < id.size(); ++i)
        serial = serial * 10 + (id[i] - '0');
    return serial;
}

constexpr BankTerms kTerms = {
    {"Japan Net Bank", "0033", "001"}, "JPY", "[+9:JST]", "SAVINGS", JnbFitId, JnbFitIdSource, JnbSerialOfFitId,
};
static_assert(kTerms.timeZone.size() <= kTimeZoneCapacity);

const TypeRule kDepositRules[] = {
    {"\227\230\221\247", TransactionType::INT},     // 利息
    {"\220U\215\236 ", TransactionType::DIRECTDEP}, // 振込 (with an ASCII space)
    {{}, TransactionType::DEP},
};

const TypeRule kWithdrawalRules[] = {
    {"\202`\202s\202l", TransactionType::ATM}, // ＡＴＭ (full-width)
    {{}, TransactionType::DEBIT},
};

std::string OutOfRange(int column, std::size_t& field)
{
    field = static_cast<std::size_t>(column);
    // TRANSLATORS: %s is a column's name: year, month, ..., balance.
    return FormatText(Translate("the %s is out of range"), ColumnName(kColumns[column]).c_str());
}

} // namespace

std::span<const BankColumn> JNBTransaction::Columns() const
{
    return kColumns;
}

// Eleven empty quoted fields, ten commas and a line feed.
std::size_t JNBTransaction::ShortestLine() const
{
    return 3 * std::size(kColumns);
}

const BankTerms& JNBTransaction::Terms() const
{
    return kTerms;
}

bool JNBTransaction::ParseFields(const FieldTable& fields, std::size_t, Transaction& record, Descriptions& descriptions,
                                 std::string& reason, std::size_t& field) const
{
    if (fields.separators + 1 < std::size(kColumns)) {
        const std::size_t count = fields.separators + 1;
        field = count;
        reason = FormatText(TranslatePlural("the line has %s field, fewer than eleven",
                                            "the line has %s fields, fewer than eleven", count),
                            std::to_string(count).c_str());
        return false;
    }
    constexpr std::uint32_t kAllColumns = (1u << (kBalance + 1)) - 1;
    if ((fields.quotedMask & kAllColumns) != kAllColumns) {
        const int column = std::countr_one(fields.quotedMask);
        field = static_cast<std::size_t>(column);
        // TRANSLATORS: the first %s is a column's number, counted from 1, the second its name.
        reason = FormatText(Translate("field %s, the %s, is not in quotes"), std::to_string(column + 1).c_str(),
                            ColumnName(kColumns[column]).c_str());
        return false;
    }

    // The six parts of the time in one test: each fits and lies within 32 bits.
    bool timeFits = true;
    for (int column = kYear; column <= kSecond; ++column) {
        const std::int64_t value = fields.number[column];
        timeFits &= fields.fits(column) & (value == static_cast<std::int32_t>(value));
    }
    if (!timeFits) {
        for (int column = kYear;; ++column) {
            const std::int64_t value = fields.number[column];
            if (!fields.fits(column) || value != static_cast<std::int32_t>(value)) {
                reason = OutOfRange(column, field);
                return false;
            }
        }
    }
    record.time = {static_cast<std::int32_t>(fields.number[kYear]),   static_cast<std::int32_t>(fields.number[kMonth]),
                   static_cast<std::int32_t>(fields.number[kDay]),    static_cast<std::int32_t>(fields.number[kHour]),
                   static_cast<std::int32_t>(fields.number[kMinute]), static_cast<std::int32_t>(fields.number[kSecond])};
    if (!fields.fits(kSerial)) {
        reason = OutOfRange(kSerial, field);
        return false;
    }
    record.serial = fields.number[kSerial];

    // Only the paid-out column says which way the money went.
    const bool deposit = fields.text[kPaidOut].empty();
    const int amountColumn = deposit ? kPaidIn : kPaidOut;
    if (!fields.fits(amountColumn) ||
        (!deposit && fields.number[kPaidOut] == std::numeric_limits<std::int64_t>::min())) {
        reason = OutOfRange(amountColumn, field);
        return false;
    }
    record.amount = deposit ? fields.number[kPaidIn] : -fields.number[kPaidOut];
    if (!fields.fits(kBalance)) {
        reason = OutOfRange(kBalance, field);
        return false;
    }
    record.balance = fields.number[kBalance];
    record.amountWithoutDigits = fields.noDigit(amountColumn);
    record.balanceWithoutDigits = fields.noDigit(kBalance);
    descriptions.describe(record, fields.text[kDescription], deposit ? kDepositRules : kWithdrawalRules);
    return true;
}
