#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

class Host;
class TransactionList;

// The conversion's parameters beyond the two paths.
struct ConvParam {
    std::string accountId; // written into the statement as given (UTF-8 on this platform)
};

enum class ConvertError {
    None,
    CannotOpenCsv,  // the input cannot be opened or read
    BadFormat,      // the input is not the bank's CSV format
    NoTransactions, // the input holds the header and no transaction
    CannotOpenOfx,  // the output cannot be created
    CannotWriteOfx, // writing or closing the output failed
    OutOfMemory,
};

// The outcome of a step of the conversion. For a BadFormat, `line` (1-based, 0 when unknown) and
// `reason` (plain English) say where and why the file was refused.
struct ConvertStatus {
    ConvertError error = ConvertError::None;
    std::size_t line = 0;
    std::string reason;

    bool ok() const { return error == ConvertError::None; }
};

inline constexpr std::string_view kErrorCaption = "エラー";

// The fixed message the user sees for an error (UTF-8). Empty for ConvertError::None.
std::string_view MessageFor(ConvertError error);

// The steps of a conversion, for callers that report on their own.

// Reads the bank's CSV file at `csvPath` into `list`. A file with the header and no transaction is
// refused with NoTransactions.
ConvertStatus ReadStatementFile(const std::filesystem::path& csvPath, TransactionList& list);

// Reads the bank's CSV file from an open stream, such as standard input, as ReadStatementFile does.
ConvertStatus ReadStatement(std::FILE* in, TransactionList& list);

// Writes the statement for `list` to `ofxPath`, replacing an earlier file only once the new one is
// complete.
ConvertStatus WriteStatementFile(const std::filesystem::path& ofxPath, const TransactionList& list,
                                 const ConvParam& param);

// Writes the statement for `list` to an open stream, such as standard output.
ConvertStatus WriteStatement(std::FILE* out, const TransactionList& list, const ConvParam& param);

// Converts the bank's CSV file at `csvPath` into an OFX statement at `ofxPath` and hands the
// finished file to `host` to be opened. Every failure is shown through `host` with the caption
// "エラー"; nothing is opened then, and an earlier file at `ofxPath` stays as it was.
void ConvertStatement(const std::filesystem::path& csvPath, const std::filesystem::path& ofxPath,
                      const ConvParam& param, Host& host);
