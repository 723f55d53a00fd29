#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "ConvertTypes.h"

class Host;
class TransactionList;

inline constexpr std::string_view kErrorCaption = "エラー";

// The fixed message the user sees for an error (UTF-8). Empty for ConvertError::None.
std::string_view MessageFor(ConvertError error);

// The steps of a conversion, for callers that report on their own.

// Reads the bank's CSV file at `csvPath` into `list`, in whichever bank's layout its first line
// names. A file with the header and no transaction is refused with NoTransactions.
ConvertStatus ReadStatementFile(const std::filesystem::path& csvPath, TransactionList& list);

// Reads the bank's CSV file from an open stream, such as standard input, as ReadStatementFile does.
ConvertStatus ReadStatement(std::FILE* in, TransactionList& list);

// Writes the statement for `list` to `ofxPath` through AtomicFile: an earlier file is replaced only
// once the new one is complete, and never when it is one of the files the list was read from. A
// statement in place whose folder could not be synced succeeds with a reason, a warning.
ConvertStatus WriteStatementFile(const std::filesystem::path& ofxPath, const TransactionList& list,
                                 const ConvParam& param);

// Writes the statement for `list` to an open stream, such as standard output.
ConvertStatus WriteStatement(std::FILE* out, const TransactionList& list, const ConvParam& param);

// Converts the bank's CSV file at `csvPath` into an OFX statement at `ofxPath` and hands the
// finished file to `host` to be opened. Every failure is shown through `host` with the caption
// "エラー"; nothing is opened then, and an earlier file at `ofxPath` stays as it was.
void ConvertStatement(const std::filesystem::path& csvPath, const std::filesystem::path& ofxPath,
                      const ConvParam& param, Host& host);
