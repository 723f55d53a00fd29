#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Date and time of a transaction in local Japanese time, exactly as the bank wrote it; not
// validated.
struct Timestamp {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;

    friend bool operator==(const Timestamp&, const Timestamp&) = default;
    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

// The kinds of transaction an OFX statement knows; the values index TypeName's table.
enum class TransactionType : std::int8_t {
    INT = 0,
    DIV = 1,
    DIRECTDEP = 2,
    DEP = 3,
    PAYMENT = 4,
    CASH = 5,
    ATM = 6,
    CHECK = 7,
    DEBIT = 8,
};

// One line of the statement. `name` is UTF-8 and points into the storage of the list the record
// came from, so a Transaction is valid only as long as that list.
struct Transaction {
    Timestamp time;
    std::int64_t serial = 0; // the bank's transaction sequence number
    std::string_view name;   // the description, converted to UTF-8
    TransactionType type = TransactionType::DEP;
    std::int64_t amount = 0;  // yen; deposits positive, withdrawals negative
    std::int64_t balance = 0; // yen; the balance after the transaction
    // The amount or the balance was read as 0 from a field that holds text but no digit.
    bool amountWithoutDigits = false;
    bool balanceWithoutDigits = false;
    // How the name goes into the statement, as the list worked it out when it stored the name
    // (NameAndMemo.h): NAME is its first nameCut bytes, MEMO its first memoLength (none: 0), memoCut
    // when MEMO lost its end; reservedInName when it holds "&", "<" or ">". Set only on the records
    // a list gives.
    std::uint16_t nameCut = 0;
    std::uint16_t memoLength = 0;
    bool memoCut = false;
    bool reservedInName = false;
};

// Who the bank is in the statement: its OFX ORG, BANKID and BRANCHID.
struct BankIdentity {
    std::string_view org;
    std::string_view bankId;
    std::string_view branchId;
};

// Which file the records were read from, whatever its name (its device and inode; on Windows its
// volume and file index), so that the statement never takes its place.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The longest transaction id a bank's rule may write, and the longest time zone it may name.
inline constexpr std::size_t kFitIdCapacity = 96;
inline constexpr std::size_t kTimeZoneCapacity = 32;

// Everything the statement and its checks take from the bank the records came from, given by the
// bank's layout: static text, and the rule of its transaction ids. The writer, the checks and the
// reading of an earlier statement know no bank but through this.
struct BankTerms {
    BankIdentity identity;
    std::string_view currency;    // CURDEF: "JPY"
    std::string_view timeZone;    // after every date and time: "[+9:JST]"
    std::string_view accountType; // ACCTTYPE: "SAVINGS"
    // Writes the transaction id (FITID) of `record` at `out`, at most kFitIdCapacity bytes, and
    // returns its end.
    char* (*fitId)(char* out, const Transaction& record) = nullptr;
    // What the id is made of, as a person finds it in the file, in the user's language: "the date
    // 2024/06/01 and sequence number 7".
    std::string (*fitIdSource)(const Transaction& record) = nullptr;
    // The way back from an id this rule wrote to the record's place in the bank's order: its
    // sequence number, or nothing for text the rule does not write. An earlier statement's last
    // transaction is found by it.
    std::optional<std::int64_t> (*serialOfFitId)(std::string_view id) = nullptr;
};

// The OFX name of a transaction kind ("INT", "DEP", "DEBIT"...).
std::string_view TypeName(TransactionType type);
inline std::string_view TypeName(const Transaction& record)
{
    return TypeName(record.type);
}
