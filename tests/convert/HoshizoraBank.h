#pragma once

// A made-up second bank, all in this one file, as a real one would be: Hoshizora Bank's dollar
// account history, a header line of six titles, then one line of six quoted fields per transaction:
// the date as one number (20240601), the time as one (102030), the transaction number, the
// description, the signed amount and the balance. Its statement is in dollars on a checking
// account, dated in Eastern time, and its ids are the day and the transaction number.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "BankLayout.h"
#include "BufferedWriter.h"
#include "FormatText.h"
#include "TypeRules.h"

class HoshizoraBank : public BankLayout {
public:
    std::span<const BankColumn> Columns() const override { return kColumns; }

    // Six empty quoted fields, five commas and a line feed.
    std::size_t ShortestLine() const override { return 3 * std::size(kColumns); }

    const BankTerms& Terms() const override
    {
        static constexpr BankTerms terms = {
            {"Hoshizora Bank", "9901", "100"}, "USD", "[-5:EST]", "CHECKING", FitId, FitIdSource, SerialOfFitId,
        };
        return terms;
    }

    bool ParseFields(const FieldTable& fields, std::size_t, Transaction& record, Descriptions& descriptions,
                     std::string& reason, std::size_t& field) const override
    {
        constexpr std::uint32_t kAll = (1u << std::size(kColumns)) - 1;
        if (fields.separators + 1 < std::size(kColumns) || (fields.quotedMask & kAll) != kAll) {
            reason = "the line is not six quoted fields";
            field = fields.separators + 1;
            return false;
        }
        for (const int column : {kDate, kTime, kNumber, kAmount, kBalance}) {
            const std::int64_t value = fields.number[column];
            if (!fields.fits(column) || value < -99999999999999 || value > 99999999999999) {
                reason = FormatText("the %s is out of range", ColumnName(kColumns[column]).c_str());
                field = static_cast<std::size_t>(column);
                return false;
            }
        }
        const std::int64_t date = fields.number[kDate];
        const std::int64_t time = fields.number[kTime];
        record.serial = fields.number[kNumber];
        record.amount = fields.number[kAmount];
        record.balance = fields.number[kBalance];
        record.time = {static_cast<std::int32_t>(date / 10000), static_cast<std::int32_t>(date / 100 % 100),
                       static_cast<std::int32_t>(date % 100),   static_cast<std::int32_t>(time / 10000),
                       static_cast<std::int32_t>(time / 100 % 100), static_cast<std::int32_t>(time % 100)};
        record.amountWithoutDigits = fields.noDigit(kAmount);
        record.balanceWithoutDigits = fields.noDigit(kBalance);
        descriptions.describe(record, fields.text[kDescription], record.amount < 0 ? kPaidOut : kPaidIn);
        return true;
    }

private:
    enum Column { kDate, kTime, kNumber, kDescription, kAmount, kBalance };

    // Shift-JIS, written as octal escapes.
    static constexpr BankColumn kColumns[] = {
        {"date", "\216\346\210\370\223\372", true},                      // 取引日
        {"time", "\216\346\210\370\216\236\215\217", true},              // 取引時刻
        {"transaction number", "\216\346\210\370\224\324\215\206", true}, // 取引番号
        {"description", "\202\250\216\346\210\370\223\340\227e", false},  // お取引内容
        {"amount", "\213\340\212z", true},                               // 金額
        {"balance", "\216c\215\202", true},                              // 残高
    };

    static constexpr TypeRule kPaidIn[] = {
        {"\220U\215\236", TransactionType::DIRECTDEP}, // 振込
        {{}, TransactionType::DEP},
    };
    static constexpr TypeRule kPaidOut[] = {
        {"ATM", TransactionType::ATM},
        {{}, TransactionType::PAYMENT},
    };

    static char* FitId(char* out, const Transaction& record)
    {
        out = Put(out, "HZ");
        out = FormatDecimal(out, record.time.year * 10000 + record.time.month * 100 + record.time.day, 8, '0');
        out = Put(out, "-");
        return FormatDecimal(out, record.serial, 6, '0');
    }
    // "HZ", the day's eight digits, "-" and the transaction number's digits.
    static std::optional<std::int64_t> SerialOfFitId(std::string_view id)
    {
        constexpr std::string_view digits = "0123456789";
        if (!id.starts_with("HZ") || id.size() < 12 || id.size() > 11 + 18 || id[10] != '-' ||
            id.substr(2, 8).find_first_not_of(digits) != std::string_view::npos ||
            id.substr(11).find_first_not_of(digits) != std::string_view::npos)
            return std::nullopt;
        std::int64_t serial = 0;
        for (const char c : id.substr(11))
            serial = serial * 10 + (c - '0');
        return serial;
    }
    static std::string FitIdSource(const Transaction& record)
    {
        return FormatText("the day %s and transaction number %s",
                          std::to_string(record.time.year * 10000 + record.time.month * 100 + record.time.day).c_str(),
                          std::to_string(record.serial).c_str());
    }
    static char* Put(char* out, std::string_view text)
    {
        for (const char c : text)
            *out++ = c;
        return out;
    }
};
