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

JNBTransaction::ParseResult JNBTransaction::ParseFields(const FieldTable& fields, Transaction& record,
                                                        std::string& names, std::string& reason) const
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
    ToUtf8(description, names);
    if (!ParseDecimal(fields.text[kBalance], record.balance)) {
        reason = OutOfRange(kBalance);
        return ParseResult::Bad;
    }
    return ParseResult::Record;
}
