#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ConvertTypes.h"

class Host;
class TransactionList;
struct StatementCheckResult;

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

// The box of what the checks found, as a window shows it: one line a warning, each after its file's
// name (`names`, one per file read) and line, at most `maxLines` of them, then a line saying how many
// more there are. In the user's language (platform/Catalogue.h).
struct WarningsBox {
    std::string caption;
    std::string text;
};
WarningsBox WarningsBoxFor(const StatementCheckResult& checks, const std::vector<std::string>& names,
                           std::size_t maxLines = 20);

// Converts the bank's CSV files at `csvPaths` (one, or several downloads of the same account) into
// one OFX statement at `ofxPath` and hands the finished file to `host` to be opened. Every failure is
// shown through `host` with the caption "エラー"; nothing is opened then, and an earlier file at
// `ofxPath` stays as it was. When the checks find something (a balance that does not follow, a gap
// since the statement at `ofxPath` or an overlap with it...), the statement is written all the same
// and `host` shows the warnings before it is handed over.
void ConvertStatement(const std::vector<std::filesystem::path>& csvPaths, const std::filesystem::path& ofxPath,
                      const ConvParam& param, Host& host);
inline void ConvertStatement(const std::filesystem::path& csvPath, const std::filesystem::path& ofxPath,
                             const ConvParam& param, Host& host)
{
    ConvertStatement(std::vector<std::filesystem::path>{csvPath}, ofxPath, param, host);
}
