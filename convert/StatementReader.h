#pragma once

#include <cstddef>

#include "ByteSource.h"
#include "ConvertTypes.h"
#include "TextModeReader.h"

#include <span>

class BankLayout;
class TransactionList;

// Reads a whole bank file into `list`. The file's first line chooses the bank's layout by the header
// it begins with; every later non-empty line becomes a record by that layout's rules. On a BadFormat
// the status names the line and the reason; the records before that line stay in the list. A read
// error gives CannotOpenCsv. A file with a header and no transaction reads successfully into an empty
// list. The file is read `blockSize` bytes at a time; tests choose small blocks to cross block
// boundaries.
ConvertStatus Read(ByteSource& input, TransactionList& list, std::size_t blockSize = TextModeReader::kDefaultBlockSize);

// The banks' layouts a file may be in, told apart by the header its first line begins with.
std::span<const BankLayout* const> KnownLayouts();

// The same, for a file in one of `layouts`.
ConvertStatus Read(ByteSource& input, TransactionList& list, std::span<const BankLayout* const> layouts,
                   std::size_t blockSize = TextModeReader::kDefaultBlockSize);
