#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ConvertTypes.h"
#include "Downloads.h"
#include "Transaction.h"

// The statement a new one replaces is the memory of what the user imported last: its end says where
// the next download should begin. No setting and no file of its own keeps that.

// The end of a statement this program wrote.
struct StatementEnd {
    std::string org, bankId, branchId; // the bank, as the statement names it
    std::string accountId;             // the account number, entities read back
    Timestamp start;                   // the statement's first date (DTSTART)
    Timestamp lastTime;                // its last transaction's date and time
    std::int64_t lastSerial = 0;       // and that transaction's sequence number, from its id
    std::string lastFitId;
    std::int64_t closingBalance = 0; // LEDGERBAL
};

// The end of the statement at `ofx` when it is a regular file that this program wrote for the
// account `param` at the bank `bank` (the new statement's terms: its identity, currency, account
// type, time zone and the rule of its ids); nothing for anything else (no file, a pipe or device, a
// statement of another program, one cut short, another account's or another bank's), which is then
// left alone. An ordinary read of its first and last few kilobytes.
std::optional<StatementEnd> ReadEarlierStatement(const std::filesystem::path& ofx, const BankTerms& bank,
                                                 const ConvParam& param);

// The same from a statement's text: its beginning `head` and its end `tail` (which may be the same
// text, or overlap).
std::optional<StatementEnd> ParseEarlierStatement(std::string_view head, std::string_view tail, const BankTerms& bank,
                                                  const ConvParam& param);

// How a new statement's records stand to the earlier statement's end.
struct Continuation {
    enum class Kind {
        Continues,   // it begins after the earlier one's last transaction, from its closing balance
        Gap,         // it begins after it, but not from the closing balance: transactions are missing
        Overlap,     // it holds transactions that the earlier one held already
        Unrelated,   // an older period: nothing to say
    } kind = Kind::Unrelated;
    std::size_t first = 0;        // Gap, Overlap: the record the warning is about
    std::int64_t balanceBefore = 0; // Gap: the balance before that record
    std::size_t overlapCount = 0;   // Overlap: how many records the earlier statement held already
};
Continuation CompareWithEarlier(const StatementEnd& end, const TransactionList& list);

// The earlier statement's last transaction in the bank's order.
inline BankOrderKey LastOf(const StatementEnd& end)
{
    return {end.lastTime, end.lastSerial};
}
