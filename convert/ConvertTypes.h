#pragma once

#include <cstddef>
#include <string>

// The vocabulary that the reader, the writer and the conversion run share: what a conversion is
// given beyond its two paths, and how each step says how it went.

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

// The outcome of a step of the conversion. For a BadFormat, `line` (1-based, 0 when unknown) of the
// file `input` (0 for the first or only one) and `reason` say where and why the file was refused;
// every failure may carry a reason, and a success one the user should know all the same (a warning: a
// statement that may not survive a power cut). The reason is in the user's language once the program
// took it (UseUserLanguage in platform/Catalogue.h), in plain English until then.
struct ConvertStatus {
    ConvertError error = ConvertError::None;
    std::size_t line = 0;
    std::string reason;
    std::size_t input = 0; // of several files read into one statement, the one `line` is in

    bool ok() const { return error == ConvertError::None; }
};
