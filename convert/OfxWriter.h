#pragma once

#include <string>

#include "BufferedWriter.h"
#include "ConvertTypes.h"
#include "TransactionList.h"

// The OFX text of a date and time: "%4d%02d%02d%02d%02d%02d" and the bank's time zone ("[+9:JST]").
std::string FormatOfxDate(const Timestamp& time, std::string_view zone);

// The transaction id of a record by its bank's rule.
std::string FitId(const Transaction& record, const BankTerms& bank);

// Writes `list` as an OFX 1.0.2 SGML bank statement for one account at the list's bank, in the
// bank's terms (its identity, currency, account type, time zone and transaction ids): a
// fixed header block, the sign-on block, the account, one STMTTRN per record in list order and the
// last record's balance. Lines end in a single line feed; there is no byte-order mark. Dates come from the first
// and last records, never from the clock. "&", "<" and ">" in the account number and the names are
// written as entities, since OFX reserves them. A description longer than NAME allows goes whole
// into a MEMO after it (NameAndMemo.h). Writes nothing for an empty list; write errors are left for
// the caller to find in `out`.
void WriteOfx(BufferedWriter& out, const TransactionList& list, const ConvParam& param);
