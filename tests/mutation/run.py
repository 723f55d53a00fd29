#!/usr/bin/env python3
"""Mutation measure: does the suite notice a plausible slip?

Each mutant below is one small programming slip: a file, an exact snippet of today's code, what the
slip makes of it, and what a user would get. One at a time, a mutant is applied to a scratch copy of
the tree (never this checkout), the copy is built incrementally in one build folder, and the Linux
suite runs as the README runs it (ctest). A mutant in a file that only the Windows programs build
(ui/win32/, app/win32main.cpp, *Win32.cpp, WideText.cpp) is built instead with mingw-w64 in a second build folder,
and the Windows suite runs under Wine as scripts/test-windows.sh runs it: ctest on an English system,
then the converter's Japanese cases on a Japanese one. A mutant in the setup program (packaging/windows/)
is tried by the Windows package test (scripts/test-windows-package.sh) on that build, but for its
judging of folders' rights (FolderRights.nsh), which the Windows suite tests. A mutant is caught when a test fails. The
report lists every mutant as caught, missed or not built, and the figure caught/total.

Usage: python3 tests/mutation/run.py [--scratch DIR] [--jobs N] [--list] [NAME...]
  NAME...    only these mutants (default: all); a name ending in '*' takes every mutant it begins
  --scratch  where the copy and its build folders live (default: /tmp/zumbrel-mutation)
  --jobs     tests run at once by ctest (default: 1, as the README runs them)

A snippet that no longer stands in its file exactly once is an error naming the mutant: the code
moved, and the mutant must be written again against it. Set CMAKE_CXX_COMPILER_LAUNCHER=ccache to
rebuild faster. The Windows build needs what scripts/build-windows.sh installs (mingw-w64, Wine).
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# (name, file, original snippet, replacement, what a user gets)
MUTANTS = [
    # The descriptions met before.
    ("cache-kinds-kept", "convert/Descriptions.cpp",
     "        entry->rules = rules;\n        entry->type = record.type;\n    }\n}",
     "        entry->rules = rules;\n    }\n}",
     "a description that takes over a cache place keeps the kind of the one before it"),
    ("cache-prefix-match", "convert/Descriptions.cpp",
     "if (entry->size == description.size() && std::memcmp",
     "if (entry->size <= description.size() && std::memcmp",
     "a description that begins with a remembered one gets its name"),
    ("cache-limit-plus-one", "convert/Descriptions.cpp",
     "if (description.size() <= kLongest) {",
     "if (description.size() <= kLongest + 1) {",
     "a description one byte over the cache's limit overflows its entry"),
    ("cache-not-cleared", "convert/StatementReader.cpp",
     "    Descriptions descriptions(list.names());",
     "    static Descriptions descriptions(list.names());",
     "names remembered from the file read before are given to the next file"),
    ("cache-one-direction", "convert/Descriptions.cpp",
     "            if (entry->rules != rules) {",
     "            if (false) {",
     "a repeated description gets the kind of the direction it was first met in"),
    # The reader and the bank's layout.
    # The one walk over a line: the fields and their numbers.
    ("digits-over-18", "convert/CsvFields.cpp",
     "const char* const stop = end - p > kDigitsThatAlwaysFit ? p + kDigitsThatAlwaysFit : end;",
     "const char* const stop = end - p > 20 ? p + 20 : end;",
     "numbers of 19 and 20 digits read as plain digits overflow"),
    ("walk-comma-at-end", "convert/CsvFields.cpp",
     "} else if (*p == ',' && digits > 0 && p + 1 != end && IsDigit(p[1])) {",
     "} else if (*p == ',' && digits > 0) {",
     "a comma after a number's digits is taken for a digit separator: 12,x reads on"),
    ("walk-sign-after-digits", "convert/CsvFields.cpp",
     "    bool negative = false;\n    if (digits == 0) {",
     "    bool negative = false;\n    if (true) {",
     "a sign after the digits (12-) is taken for the number's sign"),
    ("walk-overflow-ignored", "convert/CsvFields.cpp",
     "            if (++digits > kDigitsThatAlwaysFit && magnitude > (limit - digit) / 10)\n                fits = false;",
     "            if (++digits > kDigitsThatAlwaysFit && magnitude > (limit - digit) / 10)\n                fits = true;",
     "a number beyond 64 bits wraps and is read"),
    ("walk-reopened-keeps-beyond", "convert/CsvFields.cpp",
     "                    beyond &= ~bit;\n                    noDigit &= ~bit;\n                } else {",
     "                    noDigit &= ~bit;\n                } else {",
     "a field opened again keeps the overflow of its first text"),
    ("walk-next-field-same-slot", "convert/CsvFields.cpp",
     "            p += 3; // the closing quote, the comma and the next opening quote\n            ++slot;\n            bit <<= 1;",
     "            p += 3; // the closing quote, the comma and the next opening quote\n            ++slot;",
     "the field after a comma takes its number from the column before"),
    ("walk-no-digit-sign", "convert/CsvFields.cpp",
     "text = text || !IsSpace(*q);",
     "text = text || (!IsSpace(*q) && *q != '-');",
     "an amount of a lone '-' passes as 0 without a warning"),
    ("time-fits-uint32", "convert/JNBTransaction.cpp",
     "timeFits &= fields.fits(column) & (value == static_cast<std::int32_t>(value));",
     "timeFits &= fields.fits(column) & (value == static_cast<std::uint32_t>(value));",
     "a time field beyond 31 bits wraps to a negative value"),
    ("time-first-part-unchecked", "convert/JNBTransaction.cpp",
     "for (int column = kYear; column <= kSecond; ++column) {\n        const std::int64_t value",
     "for (int column = kMonth; column <= kSecond; ++column) {\n        const std::int64_t value",
     "a year beyond 32 bits is cut"),
    ("nul-at-line-end", "convert/TextModeReader.cpp",
     "m_lineHasNul = m_nul < m_begin + length;",
     "m_lineHasNul = m_nul + 1 < m_begin + length;",
     "a NUL byte as the last byte of a line is passed over and the file converted"),
    ("nul-held-whole", "convert/TextModeReader.cpp",
     "        if (m_nul != kNoNul) {\n            // Met a NUL",
     "        if (false) {\n            // Met a NUL",
     "a stream of zero bytes is held whole: the memory runs out before the file is refused"),
    ("nul-in-later-block", "convert/TextModeReader.cpp",
     "    findNul(0);\n}",
     "}",
     "a NUL in any block but the first passes unseen"),
    ("zero-paid-out-deposit", "convert/JNBTransaction.cpp",
     "const bool deposit = fields.text[kPaidOut].empty();",
     "const bool deposit = fields.text[kPaidOut].empty() || fields.number[kPaidOut] == 0;",
     "a paid-out amount of 0 makes a deposit"),
    ("unquoted-field", "convert/JNBTransaction.cpp",
     "if ((fields.quotedMask & kAllColumns) != kAllColumns) {",
     "if ((fields.quotedMask & 1u) == 0) {",
     "a field that opens without a quote is read"),
    ("empty-line-refused", "convert/StatementReader.cpp",
     "        if (line.empty())\n            continue;\n",
     "",
     "an empty line, such as the blank line at a file's end, refuses the file"),
    ("cut-header-passes", "convert/StatementReader.cpp",
     "return start.starts_with(header);",
     "return header.starts_with(start);",
     "a first line that holds only the beginning of the bank's header is taken for it"),
    # A file that ends inside a quoted field: cut short.
    ("cut-field-only-by-ctrlz", "convert/StatementReader.cpp",
     "fields.endsInQuotes && number == lines.lineEndedByInput();",
     "fields.endsInQuotes && number == lines.lineCutByCtrlZ();",
     "a download broken off inside its last balance converts with that part of the balance"),
    ("cut-field-any-line", "convert/StatementReader.cpp",
     "fields.endsInQuotes && number == lines.lineEndedByInput();",
     "fields.endsInQuotes;",
     "a line that a line feed ends inside a field is refused, though the plain rule reads it"),
    # The reasons a refused or unreadable file is given.
    ("ctrlz-cause-always", "convert/StatementReader.cpp",
     "cutExplains = field >= fields.separators;",
     "cutExplains = true;",
     "a Ctrl-Z that cuts a line short is named as the cause of a fault that stands before the cut"),
    ("ctrlz-cause-last-field-missed", "convert/StatementReader.cpp",
     "cutExplains = field >= fields.separators;",
     "cutExplains = field > fields.separators;",
     "a last field cut off by a Ctrl-Z before its quote is refused without the cut named"),
    ("read-error-reason-dropped", "convert/ByteSource.cpp",
     "    if (std::ferror(m_file) && !m_error)\n        m_error = CRuntimeError();\n",
     "",
     "a folder or a failed read is refused with no reason of the system's ('Success')"),
    ("read-error-line-given", "convert/StatementReader.cpp",
     "lines.lineNumber() + 1, SystemReason(input.error())",
     "lines.lineNumber(), SystemReason(input.error())",
     "a read that fails part way names the last whole line, not the one it stopped in"),
    # The compact records.
    ("narrow-negative-field", "convert/TransactionList.cpp",
     "const auto bits = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };",
     "const auto bits = [](std::int32_t value) { return static_cast<std::uint32_t>(value) & 0xFFFF; };",
     "a negative month, day or time field comes back as a large one"),
    ("narrow-year-byte", "convert/TransactionList.cpp",
     "bits(t.year) >> 16 |",
     "bits(t.year) >> 24 |",
     "a year beyond 65535 comes back cut"),
    ("narrow-serial-64", "convert/TransactionList.cpp",
     "static_cast<std::uint64_t>(record.serial) >> 32) == 0;",
     "static_cast<std::uint64_t>(record.serial) >> 40) == 0;",
     "a sequence number beyond 32 bits is cut"),
    ("names-grown-to-request", "convert/TransactionList.cpp",
     "const std::size_t capacity = std::max(m_capacity * 2, m_size + size);",
     "const std::size_t capacity = size;",
     "the names block, grown from a source of unknown size, holds the request only: a heap overflow"),
    ("name-taken-as-stored", "convert/TransactionList.cpp",
     "return fieldsAt(static_cast<std::size_t>(name.data() - m_data.get())).size == name.size();",
     "return true;",
     "a name that is part of a stored one is taken for a stored name: its NAME and MEMO come out wrong"),
    ("line-of-lower-bound", "convert/TransactionList.cpp",
     "[](std::size_t i, const LinesWithoutRecord& run) { return i < run.recordsBefore; });",
     "[](std::size_t i, const LinesWithoutRecord& run) { return i <= run.recordsBefore; });",
     "a record after an empty line is given the wrong line number"),
    ("name-fields-memo-lost", "convert/TransactionList.cpp",
     "fields.memoLength = static_cast<std::uint16_t>(split.memo.size());",
     "fields.memoLength = 0;",
     "a description longer than NAME holds loses its MEMO"),
    ("name-fields-reserved-lost", "convert/TransactionList.cpp",
     "fields.reserved = name.find_first_of(\"&<>\") != std::string_view::npos;",
     "fields.reserved = name.find_first_of(\"&<\") != std::string_view::npos;",
     "a name whose only reserved character is '>' is written bare"),
    # The text-mode reader.
    ("ctrl-z-ends-block-only", "convert/TextModeReader.cpp",
     "        m_ctrlZ = true;\n        m_sourceDone = true;",
     "        m_ctrlZ = true;",
     "bytes after a Ctrl-Z in a later block are read"),
    ("last-line-dropped", "convert/TextModeReader.cpp",
     "            if (available == 0 || m_failed)\n                return false;",
     "            return false;",
     "a last line without a line feed is dropped"),
    ("cr-drop-loses-last", "convert/TextModeReader.cpp",
     "for (const char* in = cr; in != start + length; ++in)",
     "for (const char* in = cr; in != start + length - 1; ++in)",
     "a line with a carriage return inside loses its last byte"),
    ("header-rest-keeps-lf", "convert/TextModeReader.cpp",
     "m_begin += static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;\n            m_lineOpen = false;",
     "m_begin += static_cast<std::size_t>(static_cast<const char*>(lf) - start);\n            m_lineOpen = false;",
     "the line feed after a long header is read as an empty line"),
    # The writer and its one integer formatter.
    ("pairs-from-100", "convert/BufferedWriter.h",
     "    if (digits <= 4) {",
     "    if (digits <= 5) {",
     "a five-digit number is written from beyond the digit pairs"),
    ("eight-digits-rounded", "convert/BufferedWriter.h",
     "q = ((x * 103) >> 10) & 0x000F000F000F000F;",
     "q = ((x * 102) >> 10) & 0x000F000F000F000F;",
     "numbers whose digits end in 9 here and there are written one too small"),
    ("zero-fill-as-digits-wide", "convert/BufferedWriter.h",
     "if (fill == '0' && room > 0 && room < 20 && magnitude < kPowersOfTen[room]) {",
     "if (fill == '0' && room > 0 && room < 20) {",
     "a number wider than its zero-filled width is cut to it"),
    ("magnitude-signed", "convert/BufferedWriter.h",
     "std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);",
     "std::uint64_t magnitude = static_cast<std::uint64_t>(value);",
     "a negative number is written as a huge one"),
    ("digit-count-short", "convert/BufferedWriter.h",
     "return guess + (value >= kPowersOfTen[guess] ? 1 : 0) + (value == 0 ? 1 : 0);",
     "return guess + (value > kPowersOfTen[guess] ? 1 : 0) + (value == 0 ? 1 : 0);",
     "a power of ten is counted one digit short"),
    ("sign-before-blanks", "convert/BufferedWriter.h",
     "        for (int padding = room - digits; padding > 0; --padding)\n            *out++ = fill;\n        if (negative)\n            *out++ = '-';",
     "        if (negative)\n            *out++ = '-';\n        for (int padding = room - digits; padding > 0; --padding)\n            *out++ = fill;",
     "a negative year is written with its sign before the blanks"),
    ("id-number-eight-wide", "convert/JNBTransaction.cpp",
     "return FormatDecimal(out, record.serial, 7, '0');",
     "return FormatDecimal(out, record.serial, 8, '0');",
     "a transaction id's sequence number is zero-filled to eight digits"),
    ("date-year-zero-filled", "convert/OfxWriter.cpp",
     "out = FormatDecimal(out, time.year, 4, ' ');",
     "out = FormatDecimal(out, time.year, 4, '0');",
     "a three-digit year loses its leading blank"),
    ("escape-no-gt", "convert/OfxWriter.cpp",
     "return c == '&' || c == '<' || c == '>';",
     "return c == '&' || c == '<';",
     "a '>' in a name is written bare"),
    ("branch-is-bank", "convert/OfxWriter.cpp",
     "out.put(bank.identity.branchId);",
     "out.put(bank.identity.bankId);",
     "the statement names the bank's number as its branch"),
    # The checks.
    ("balance-direction-swapped", "convert/StatementChecks.cpp",
     "const bool paidOut = record.amount < 0;",
     "const bool paidOut = record.amount > 0;",
     "a balance warning names お支払金額 for a deposit and お預り金額 for a withdrawal"),
    ("balance-expected-previous", "convert/StatementChecks.cpp",
     "DecimalText(static_cast<__int128>(previous.balance) + static_cast<__int128>(record.amount));",
     "DecimalText(static_cast<__int128>(previous.balance));",
     "the balance a line should have had is shown as the previous balance"),
    ("warnings-unsorted", "convert/StatementChecks.cpp",
     "std::stable_sort(result.warnings.begin(), result.warnings.end(),",
     "std::stable_sort(result.warnings.begin(), result.warnings.begin(),",
     "warnings are listed in the order the checks found them, not by line"),
    # The repeated ids, found by sorting them: runs of rising ids merged.
    ("ids-order-length-ignored", "convert/StatementChecks.cpp",
     "return a.size != b.size ? a.size < b.size : std::memcmp(a.bytes, b.bytes, a.size) < 0;",
     "return std::memcmp(a.bytes, b.bytes, std::min(a.size, b.size)) < 0;",
     "an id that begins another is taken for the same: a warning for ids that differ"),
    ("equal-ids-rise", "convert/StatementChecks.cpp",
     "if (m_count != 0 && !Before(m_ids[(m_count - 1) & 1], id))",
     "if (m_count != 0 && Before(id, m_ids[(m_count - 1) & 1]))",
     "two lines in a row with the same id pass as rising"),
    ("merge-takes-later-first", "convert/StatementChecks.cpp",
     "std::merge(order.begin() + runs[r], order.begin() + runs[r + 1], order.begin() + runs[r + 1],\n"
     "                       order.begin() + end,",
     "std::merge(order.begin() + runs[r + 1], order.begin() + end, order.begin() + runs[r],\n"
     "                       order.begin() + runs[r + 1],",
     "of two records with one id, the later one may be taken for the first: the warning names the wrong lines"),
    ("twin-is-the-one-before", "convert/StatementChecks.cpp",
     "        else\n            firstOf[order[i]] = order[first];",
     "        else\n            firstOf[order[i]] = order[first], first = i;",
     "a third record with one id is said to repeat the second, not the first"),
    ("odd-run-left-out", "convert/StatementChecks.cpp",
     "    while (runs.size() > 2) {",
     "    while (runs.size() > 3) {",
     "a file of two runs is taken as sorted: a repeat across them passes"),
    # A date that is no date, an amount without a digit.
    ("no-date-leap-every-century", "convert/StatementChecks.cpp",
     "return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;",
     "return year % 4 == 0;",
     "the 29th of February 1900 passes as a date"),
    ("no-date-day-unchecked", "convert/StatementChecks.cpp",
     "return t.day <= days && t.hour >= 0",
     "return t.hour >= 0",
     "the 31st of April or a day 45 passes as a date"),
    ("no-date-hour-24", "convert/StatementChecks.cpp",
     "t.hour <= 23", "t.hour <= 24",
     "an hour 24 passes as a time"),
    ("no-digits-blank-is-text", "convert/CsvFields.cpp",
     "text = text || !IsSpace(*q);", "text = true;",
     "a balance of blanks warns as text without digits"),
    ("no-digits-flag-lost", "convert/TransactionList.cpp",
     "(record.balanceWithoutDigits ? kBalanceWithoutDigits : 0)", "0",
     "a balance read from a word passes without a warning"),
    ("no-digits-wrong-column", "convert/JNBTransaction.cpp",
     "record.amountWithoutDigits = fields.noDigit(amountColumn);", "record.amountWithoutDigits = fields.noDigit(kPaidIn);",
     "a withdrawal of full-width digits passes without a warning"),
    ("limit-off-by-one", "convert/StatementChecks.cpp",
     "if (count++ < m_limit)",
     "if (++count < m_limit)",
     "one warning fewer is listed than the limit"),
    # The write: one way for a file (a private temporary, written, given the earlier statement's
    # rights through its descriptor, synced, renamed, the folder synced), every refusal decided before
    # the first byte, the process's own streams by name, and the sweep of what a killed write left.
    ("temporary-not-private", "convert/platform/FileSystemPosix.cpp",
     "O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);",
     "O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644);",
     "another user can open the temporary and read the new statement before it has its rights"),
    ("temporary-not-exclusive", "convert/platform/FileSystemPosix.cpp",
     "O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);",
     "O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0600);",
     "two conversions of one statement write into one temporary file, and one statement is a mix"),
    ("no-sync-before-rename", "convert/AtomicFile.cpp",
     "        filesystem_ops::SyncFile(file, m_error);\n", "",
     "the temporary is not synced before it takes the statement's place: a power loss leaves it empty"),
    ("no-folder-sync", "convert/AtomicFile.cpp",
     "m_folderSynced = !synced && m_folder.sync(synced);", "m_folderSynced = !synced;",
     "after the rename the folder is not synced: a power loss can bring back the earlier statement"),
    ("folder-sync-unsaid", "convert/AtomicFile.cpp",
     "m_folderSynced = !synced && m_folder.sync(synced);", "m_folderSynced = !synced || !m_folder.sync(synced);",
     "a statement whose folder could not be synced is reported as safe on disk"),
    ("write-check-opens-the-statement", "convert/platform/FileSystemPosix.cpp",
     "if (faccessat(m_folder, m_name.c_str(), W_OK, AT_EACCESS) != 0)",
     "if (const int probe = openat(m_folder, m_name.c_str(), O_WRONLY | O_NONBLOCK); probe < 0 || close(probe))",
     "a folder watcher sees the earlier statement finished before the new one is written"),
    ("read-only-replaced", "convert/platform/FileSystemPosix.cpp",
     "        return refusedFor(WriteRefusal::ReadOnly);", "        return WriteRefusal::None;",
     "a read-only statement is replaced"),
    ("mount-point-written-first", "convert/platform/FileSystemPosix.cpp",
     "        return WriteRefusal::MountPoint;", "        return WriteRefusal::None;",
     "a statement that is a mount point is refused only after the whole statement was written"),
    ("others-statement-taken", "convert/platform/FileSystemPosix.cpp",
     "if (geteuid() != 0 && m_owner != geteuid())", "if (false)",
     "another user's writable statement becomes this user's, or its temporary is written before the refusal"),
    ("input-replaced", "convert/AtomicFile.cpp",
     "        refusal = WriteRefusal::InputFile;", "        refusal = WriteRefusal::None;",
     "zumbrel-convert -o history.csv history.csv replaces the bank's history with the statement"),
    ("input-forgotten-by-the-merge", "convert/Downloads.cpp",
     "            merged.list.addSource(file);\n", "            {}\n",
     "one of several histories given as the output is replaced by the statement"),
    ("standard-input-by-what-it-leads-to", "convert/platform/FileSystemPosix.cpp",
     "{std::pair(\"/dev/stdin\", 0), {\"/dev/stdout\", 1}", "{std::pair(\"/dev/stdout\", 1)",
     "-o /dev/stdin < file replaces the file that standard input reads"),
    ("read-only-descriptor-written", "convert/platform/FileSystemPosix.cpp",
     "if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {", "if (flags < 0) {",
     "a descriptor open only for reading is tried for writing, with an unclear reason"),
    ("descriptor-names-unseen", "convert/platform/FileSystemPosix.cpp",
     "if (text.starts_with(folder) && !number.empty()", "if (false && !number.empty()",
     "-o /dev/fd/3 3>>file replaces the file instead of appending where the shell writes"),
    ("link-replaced-not-its-file", "convert/platform/FileSystemPosix.cpp",
     "== 0) && S_ISLNK(found.st_mode);", "== 0) && false;",
     "a link to the statement is refused or replaced instead of the file it names"),
    ("links-not-held-to-the-system", "convert/platform/FileSystemPosix.cpp",
     "if (!same || m_name.empty()) {", "if (m_name.empty()) {",
     "a link whose text leads elsewhere than the system went gets the statement written there"),
    ("stale-temporaries-kept", "convert/AtomicFile.cpp",
     "    m_folder.removeStale(IsTemporaryName);\n", "",
     "what a killed conversion left stays beside the statement for ever"),
    ("held-temporary-swept", "convert/platform/FileSystemPosix.cpp",
     "flock(held, LOCK_EX | LOCK_NB) == 0 &&", "",
     "a write into the folder removes the temporary of a conversion still running, which then fails"),
    ("brand-new-temporary-swept", "convert/platform/FileSystemPosix.cpp",
     "info.st_mtime + kBrandNewSeconds < now &&", "",
     "a temporary made but not yet locked by its conversion is removed under it"),
    ("temporary-not-held", "convert/platform/FileSystemPosix.cpp",
     "        flock(fd, LOCK_EX | LOCK_NB);\n", "        {}\n",
     "a running conversion's temporary is swept by the next write into the folder"),
    ("failed-write-leaves-temporary", "convert/AtomicFile.cpp",
     "        m_folder.remove(m_temporary);\n", "        {}\n",
     "a failed write leaves its temporary beside the statement"),
    ("mode-fatal-where-none-is-held", "convert/platform/FileSystemPosix.cpp",
     "if (fchmod(fd, info.st_mode & 07777) != 0 && !HoldsNoSuchRights(errno))",
     "if (fchmod(fd, info.st_mode & 07777) != 0)",
     "on FAT through FUSE every conversion over an earlier statement fails"),
    ("eperm-fatal", "convert/platform/FileSystemPosix.cpp",
     "error == EOPNOTSUPP || error == EPERM;", "error == EOPNOTSUPP;",
     "on FAT or exFAT, which answer EPERM, a conversion over an earlier statement fails"),
    ("owner-not-kept", "convert/platform/FileSystemPosix.cpp",
     "if (fchown(fd, info.st_uid, info.st_gid) != 0)", "if (true)",
     "a statement replaced by root or a member of its group loses its owner and group"),
    ("acl-dropped", "convert/platform/FileSystemPosix.cpp",
     "const int set = acl_set_fd(fd, acl);", "const int set = 0;",
     "a replaced statement loses its access control list, and its group may write it"),
    ("attributes-dropped", "convert/platform/FileSystemPosix.cpp",
     "            fsetxattr(fd, name, value.data(), value.size(), 0);\n", "            {}\n",
     "a replaced statement loses its extended attributes"),
    ("held-temporary-deletable", "convert/platform/FileSystemWin32.cpp",
     "GENERIC_WRITE, FILE_SHARE_READ, nullptr,", "GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,",
     "on Windows a write into the folder removes the temporary of a conversion still running"),
    # ---- Outside the core: the shared window rules, the Qt window, the converter's options and
    # warnings, the catalogue. Slips of the write and of the core reader are listed above.
    # The shared window rules (ui/common/).
    ("focus-loss-always-stores", "ui/common/AccountIdSetting.cpp",
     "return target == FocusTarget::AnotherControl;", "return true;",
     "the number is stored when the window merely loses the focus to another window or a message box"),
    ("wrong-type-text-stop", "ui/common/AccountIdSetting.cpp",
     "\"' のデータ型が不正です.\"", "\"' のデータ型が不正です。\"",
     "the wrong-type message is not the system's text byte for byte"),
    ("store-failed-text-unquoted", "ui/common/AccountIdSetting.cpp",
     "return \"'\" + std::string(kAccountIdValueName) + \"' の設定に失敗しました.\";",
     "return std::string(kAccountIdValueName) + \" の設定に失敗しました.\";",
     "the failed-store message loses the quotes around the value's name"),
    ("command-line-empty-counted", "ui/common/CommandLine.cpp",
     "if (std::count_if(arguments.begin(), arguments.end(), given) != 1)",
     "if (arguments.size() != 1)",
     "an empty argument beside the one file keeps the window from converting it"),
    ("command-line-first-of-two", "ui/common/CommandLine.cpp",
     "if (std::count_if(arguments.begin(), arguments.end(), given) != 1)",
     "if (std::count_if(arguments.begin(), arguments.end(), given) < 1)",
     "two files on the command line convert the first instead of leaving the window open"),
    ("command-line-quotes-kept", "ui/common/CommandLine.cpp",
     "            if (commandLine[i] == '\"')\n                quoted = !quoted;",
     "            if (false)\n                quoted = !quoted;",
     "a quoted path with a blank (C:\\Program Files\\...) is split in two"),
    ("command-line-blank-not-separator", "ui/common/CommandLine.cpp",
     "return static_cast<unsigned char>(c) <= ' ';", "return static_cast<unsigned char>(c) < ' ';",
     "blanks between the arguments no longer part them"),
    ("statement-always-beside-program", "ui/common/StatementLocation.cpp",
     "if (dataDir.empty() || (copy == ProgramCopy::InPlace && filesystem_ops::IsDirectoryWritable(programDir)))",
     "if (true)",
     "an installed copy in a folder its user cannot write fails to write its statement"),
    ("data-folder-not-made", "ui/common/StatementLocation.cpp",
     "    std::filesystem::create_directories(dataDir, ignored);\n", "",
     "the first run of an installed copy cannot write its statement: its data folder does not exist yet"),
    # The Qt window: its start folder and the place of its statement.
    ("installed-statement-generic-data", "ui/qt/StatementFile.cpp",
     "QStandardPaths::AppLocalDataLocation", "QStandardPaths::GenericDataLocation",
     "an installed copy writes its statement to ~/.local/share/Zumbrel.ofx, not its own data folder"),
    ("statement-beside-home", "ui/qt/StatementFile.cpp",
     "    return StatementPath(toFsPath(programDir),",
     "    return StatementPath(toFsPath(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)),",
     "the window writes its statement into the home folder, not beside itself"),
    ("dialog-prefers-run-folder", "ui/qt/QtFilePicker.cpp",
     "if (std::filesystem::path stored = m_settings.lastCsvFolder(); !stored.empty())",
     "if (std::filesystem::path stored = m_settings.lastCsvFolder(); !stored.empty() && m_lastFile.isEmpty())",
     "the open dialog prefers this run's last dialog folder over a later drop's folder"),
    ("dialog-in-documents", "ui/qt/QtFilePicker.cpp",
     "QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)",
     "QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)",
     "the first dialog starts in Documents, not where the browser saved the bank's file"),
    ("dialog-given-lossy-folder", "ui/qt/QtFilePicker.cpp",
     "if (toFsPath(folder) == m_lookupOf[static_cast<std::size_t>(found)])", "if (true)",
     "a remembered folder whose name is not UTF-8 is handed to the dialog garbled"),
    ("dialog-choice-not-remembered", "ui/qt/QtFilePicker.cpp",
     "    m_settings.saveLastCsvFolder(chosen.parent_path());\n", "",
     "the next run's dialog does not start where the file was chosen"),
    ("dialog-filter-forgotten", "ui/qt/QtFilePicker.cpp",
     "    m_lastFilter = dialog.selectedNameFilter();\n", "",
     "the next dialog offers the CSV filter again after the user chose All Files"),
    # The Qt window's lookup of the remembered folders, away from the window's thread.
    ("dialog-lookup-per-click", "ui/qt/QtFilePicker.cpp",
     "if (!m_lookup.valid() || m_lookupOf != remembered ||", "if (true ||",
     "each click behind a share that stopped answering leaves one more lookup hanging"),
    ("dialog-lookup-waited-out", "ui/qt/QtFilePicker.cpp",
     "if (m_lookup.wait_for(kPatience) == std::future_status::ready) {", "if (m_lookup.wait(), true) {",
     "a click waits for a share that stopped answering, and the window freezes"),
    ("dialog-folder-now-a-file", "ui/qt/QtFilePicker.cpp",
     "if (std::filesystem::is_directory(folders[i], error)) {",
     "if (std::filesystem::exists(folders[i], error)) {",
     "a remembered folder that is now a file is handed to the dialog as its folder"),
    ("dialog-only-stored-folder", "ui/qt/QtFilePicker.cpp",
     "for (std::size_t i = 0; i < folders.size(); ++i) {", "for (std::size_t i = 0; i < 1; ++i) {",
     "a stored folder that is gone sends the dialog to Downloads, past this run's own folder"),
    ("folder-stored-lossy", "ui/qt/AccountStore.cpp",
     "if (const QString text = toQString(folder); toFsPath(text) == folder)",
     "if (const QString text = toQString(folder); true)",
     "a folder whose name is not UTF-8 is remembered garbled"),
    ("folder-bytes-not-read", "ui/qt/AccountStore.cpp",
     "    case QMetaType::QByteArray:\n        return fromNameBytes(value.toByteArray());\n", "",
     "a folder whose name is not UTF-8 is forgotten at the next run"),
    ("drop-folder-not-remembered", "ui/qt/MainForm.cpp",
     "    m_store.saveLastCsvFolder(files.front().parent_path());\n", "",
     "the open dialog does not start where a dropped file came from"),
    ("drop-remembers-file", "ui/qt/MainForm.cpp",
     "m_store.saveLastCsvFolder(files.front().parent_path());", "m_store.saveLastCsvFolder(files.front());",
     "a drop remembers the file instead of its folder, and the dialog starts elsewhere"),
    # Several downloads into one statement, the earlier statement, the window's box of warnings.
    ("merge-unsorted", "convert/Downloads.cpp",
     "std::stable_sort(entries.begin(), entries.end(),", "std::stable_sort(entries.begin(), entries.begin(),",
     "several files are written in the order given, not in the bank's"),
    ("merge-by-time-alone", "convert/Downloads.cpp",
     "return BankOrderOf(recordOf(a)) < BankOrderOf(recordOf(b));", "return recordOf(a).time < recordOf(b).time;",
     "rows of two files at the same time are not ordered by sequence number"),
    ("merge-shared-row-twice", "convert/Downloads.cpp",
     "if (!inserted && found->second.download != entry.download) {", "if (false) {",
     "a row two files share is written twice (and a contradiction passes)"),
    ("merge-contradiction-dropped", "convert/Downloads.cpp",
     "            if (SameFields(recordOf(other), record))\n", "            if (true)\n",
     "a row another file gives differently is dropped in silence"),
    ("merge-same-ignores-name", "convert/Downloads.cpp",
     "a.serial == b.serial && a.name == b.name &&", "a.serial == b.serial &&",
     "two files that give one transaction different descriptions pass, the second dropped"),
    ("merge-origin-index", "convert/Downloads.cpp",
     "merged.origins.push_back({entry.download, downloads[entry.download].list.lineOf(entry.index)});",
     "merged.origins.push_back({entry.download, entry.index + 1});",
     "a warning about several files names the wrong line"),
    ("new-only-keeps-last", "convert/Downloads.cpp",
     "if (!(last < BankOrderOf(record)))", "if (BankOrderOf(record) < last)",
     "--new-only writes the earlier statement's last transaction again"),
    ("earlier-account-ignored", "convert/EarlierStatement.cpp",
     "return end.accountId == param.accountId && end.org == bank.org", "return end.org == bank.org",
     "another account's statement at OUT is taken for the earlier one"),
    ("earlier-balance-after", "convert/EarlierStatement.cpp",
     "result.kind = result.balanceBefore == end.closingBalance", "result.kind = first.balance == end.closingBalance",
     "a statement that continues the earlier one is reported as a gap"),
    ("earlier-last-counts-as-new", "convert/EarlierStatement.cpp",
     "if (last < BankOrderOf(first)) {", "if (!(BankOrderOf(first) < last)) {",
     "a statement that begins with the earlier one's last transaction is no overlap"),
    ("earlier-start-ignored", "convert/EarlierStatement.cpp",
     " && !(record.time < end.start)) {", ") {",
     "an older period is counted as held by the earlier statement"),
    ("earlier-pipe-read", "convert/EarlierStatement.cpp",
     "    if (!std::filesystem::is_regular_file(ofx, error))\n        return std::nullopt;\n", "",
     "-o to a pipe waits for ever to read the earlier statement from it"),
    ("seam-as-plain-gap", "convert/StatementChecks.cpp",
     "                if (before.download != originOf(index).download) {", "                if (false) {",
     "a gap between two files does not name the other file and the dates"),
    ("overlap-not-told", "convert/EarlierStatement.cpp",
     "    if (seen)\n        result.kind = Continuation::Kind::Overlap;\n", "",
     "transactions the earlier statement held already pass in silence"),
    ("earlier-other-account-compared", "convert/EarlierStatement.cpp",
     "    if (!SameAccount(end, bank.identity, param))\n        return std::nullopt;\n", "",
     "the window and the converter compare with another account's statement"),
    ("earlier-zone-fixed", "convert/EarlierStatement.cpp",
     "if (!take(zone.substr(0, kTimeZoneCapacity)))", "if (!take(\"[+9:JST]\"))",
     "a bank dated in another time zone never has its earlier statement read"),
    ("earlier-serial-with-date", "convert/JNBTransaction.cpp",
     "    for (std::size_t i = 8; i < id.size(); ++i)\n        serial =",
     "    for (std::size_t i = 0; i < id.size(); ++i)\n        serial =",
     "a transaction in the same second as the earlier statement's last one, and after it, is counted as held already"),
    ("window-earlier-not-read", "convert/ConvertStatement.cpp",
     "ReadEarlierStatement(ofxPath, statement.list.bank(), param);", "std::optional<StatementEnd>();",
     "the window says nothing of a gap or an overlap"),
    ("box-unlimited", "convert/ConvertStatement.cpp",
     "        if (shown == maxLines)\n            break;\n", "",
     "the box lists every warning, past the screen"),
    ("box-more-counts-listed", "convert/ConvertStatement.cpp",
     "const std::size_t more = checks.total() - shown;", "const std::size_t more = checks.total();",
     "the box's last line counts the listed warnings too"),
    ("box-after-hand-over", "convert/ConvertStatement.cpp",
     "    if (!box.text.empty())\n        host.showWarnings(box.caption, box.text);\n    host.handOverStatement(ofxPath);",
     "    host.handOverStatement(ofxPath);\n    if (!box.text.empty())\n        host.showWarnings(box.caption, box.text);",
     "the statement is in the finance application before the user reads the warnings"),
    ("box-for-clean-file", "convert/ConvertStatement.cpp",
     "                if (checks.total() != 0)\n", "                if (true)\n",
     "a clean file shows an empty box of warnings"),
    ("new-only-ignored", "app/zumbrel-convert.cpp",
     "if (options.newOnly && earlier) {", "if (false && earlier) {",
     "--new-only writes every transaction"),
    ("new-only-writes-nothing", "app/zumbrel-convert.cpp",
     "        if (statement.list.empty()) {", "        if (false) {",
     "--new-only with nothing new replaces the earlier statement with an empty file"),
    ("converter-earlier-not-read", "app/zumbrel-convert.cpp",
     "        earlier = ReadEarlierStatement(PathFromUtf8(options.output), statement.list.bank(), param);\n", "",
     "the converter says nothing of a gap or an overlap"),
    ("qt-drop-first-of-many", "ui/qt/MainForm.cpp",
     "for (const QUrl& url : mime->urls()) {", "for (const QUrl& url : mime->urls().mid(0, 1)) {",
     "a drop of several files converts the first alone"),
    ("qt-drop-mixed-taken", "ui/qt/MainForm.cpp",
     "        if (file.empty())\n            return {};\n", "        if (file.empty())\n            continue;\n",
     "a drop of a file and a web address converts the file and drops the address in silence"),
    ("qt-warnings-without-icon", "ui/qt/QtHost.cpp",
     "QMessageBox box(QMessageBox::Warning, fromUtf8(caption)", "QMessageBox box(QMessageBox::NoIcon, fromUtf8(caption)",
     "the box of warnings looks like an error box"),
    # The converter's options and warnings.
    ("double-dash-not-end", "app/zumbrel-convert.cpp",
     "        } else if (arg == \"--\") {\n            optionsEnded = true;",
     "        } else if (arg == \"--\") {",
     "'--' no longer ends the options: a file named '-x.csv' is an unknown option"),
    ("short-help-gone", "app/zumbrel-convert.cpp",
     "} else if (arg == \"-h\" || arg == \"--help\") {", "} else if (arg == \"--help\") {",
     "-h is no longer help"),
    ("strict-counts-listed", "app/zumbrel-convert.cpp",
     "    return checks.aboutTheRows();", "    return checks.warnings.size();",
     "--strict counts only the listed warnings: more than 20 of a kind give too small a count"),
    ("more-names-wrong-kind", "convert/StatementChecks.h",
     'TranslatePluralLater("warning: %s more date that is no date not listed",',
     'TranslatePluralLater("warning: %s more balance gap not listed",',
     "the '... more ... not listed' line of dates that are no dates names balance gaps"),
    ("help-lists-a-kind-less", "app/zumbrel-convert.cpp",
     "for (const WarningKindText& kind : kWarningKinds)",
     "for (const WarningKindText& kind : kWarningKinds)\n        if (&kind != &kWarningKinds[kWarningKindCount - 1])",
     "--help leaves out the last kind of warning the manual names"),
    ("more-count-all", "app/zumbrel-convert.cpp",
     "const std::size_t more = checks.countByKind[kind] - listed;",
     "const std::size_t more = checks.countByKind[kind];",
     "the '... more ... not listed' line counts the listed warnings too"),
    ("more-line-when-none", "app/zumbrel-convert.cpp",
     "if (checks.countByKind[kind] > listed) {", "if (checks.countByKind[kind] >= listed) {",
     "a '0 more ... not listed' line follows every kind"),
    ("strict-ignored", "app/zumbrel-convert.cpp",
     "if (options.strict && warnings != 0) {", "if (false && warnings != 0) {",
     "--strict converts a file that warns"),
    ("usage-error-whole-help", "app/zumbrel-convert.cpp",
     'PrintError("%s: %s\\n", kProgram, problem.c_str());',
     'PrintError("%s: %s\\n%s", kProgram, problem.c_str(), Usage().c_str());',
     "a usage error prints the whole help after its one line, which scrolls that line away"),
    ("version-to-stderr", "app/zumbrel-convert.cpp",
     "std::printf(\"%s %s\\n\", kProgram, ZUMBREL_VERSION);", "PrintError(\"%s %s\\n\", kProgram, ZUMBREL_VERSION);",
     "--version writes to standard error"),
    ("equals-form-ignored", "app/zumbrel-convert.cpp",
     "arg.substr(0, name.size()) == name && arg[name.size()] == '='",
     "arg.substr(0, name.size()) == name && arg[name.size()] == ':'",
     "--account=ID takes the next argument as the account"),
    ("dash-is-option", "app/zumbrel-convert.cpp",
     "if (optionsEnded || arg == \"-\" || !arg.starts_with(\"-\")) {",
     "if (optionsEnded || !arg.starts_with(\"-\")) {",
     "'-' for standard input is an unknown option"),
    ("stdin-read-twice", "app/zumbrel-convert.cpp",
     "            if (arg == \"-\" && std::find(csvs.begin(), csvs.end(), \"-\") != csvs.end())\n"
     "                return UsageError(ConsoleText(Translate(\"standard input ('-') can be read only once\")));\n",
     "",
     "'-' given twice reads standard input twice, the second time as an empty file"),
    ("empty-csv-name-read", "app/zumbrel-convert.cpp",
     "if (csvs.empty() || std::find(csvs.begin(), csvs.end(), \"\") != csvs.end())", "if (csvs.empty())",
     "an empty CSV name fails as a conversion (status 1), not as a usage error"),
    ("empty-output-name-accepted", "app/zumbrel-convert.cpp",
     "    if (options.output.empty())\n", "    if (false)\n",
     "an empty -o fails as a conversion (status 1) after reading, not as a usage error"),
    ("usage-error-status-1", "app/zumbrel-convert.cpp",
     "    case ParseOutcome::UsageError:\n        return 2;", "    case ParseOutcome::UsageError:\n        return 1;",
     "a usage error ends with status 1, as a failed conversion"),
    ("output-name-not-said", "app/zumbrel-convert.cpp",
     "        where = options.output + \": \";", "        where = \"\";",
     "a failed write does not name the statement it could not write"),
    ("line-number-not-said", "app/zumbrel-convert.cpp",
     "(status.line != 0 ? \":\" + std::to_string(status.line) : \"\")", "std::string()",
     "a refused line is not named by its number"),
    ("warning-line-off-by-one", "app/zumbrel-convert.cpp",
     "                   std::to_string(warning.line).c_str(),",
     "                   std::to_string(warning.line + 1).c_str(),",
     "a warning names the line after the one it is about"),
    ("stdin-named-dash", "app/zumbrel-convert.cpp",
     "options.names.push_back(csv == \"-\" ? ConsoleText(Translate(\"(standard input)\")) : csv);",
     "options.names.push_back(csv);",
     "messages about standard input name it '-'"),
    ("help-untranslated", "app/zumbrel-convert.cpp",
     "    std::string usage = Translate(kUsage);", "    std::string usage = kUsage;",
     "the help is English in a Japanese session"),
    # Where the converter finds its catalogue.
    ("catalogue-one-folder-too-high", "convert/platform/CataloguePosix.cpp",
     "return (programFolder / ZUMBREL_LOCALEDIR_FROM_PROGRAM).lexically_normal();",
     "return (programFolder / \"..\" / ZUMBREL_LOCALEDIR_FROM_PROGRAM).lexically_normal();",
     "the installed converter looks for its catalogue one folder too high and speaks English"),
    ("catalogue-build-tree-ignored", "convert/platform/CataloguePosix.cpp",
     "if (fs::is_directory(programFolder / \"locale\", error))", "if (false)",
     "a converter run from its build folder speaks English in a Japanese session"),
    ("locale-not-taken", "convert/platform/CataloguePosix.cpp",
     "    std::setlocale(LC_ALL, \"\");\n", "",
     "the converter speaks English in every session"),
    ("plural-of-one", "convert/platform/CataloguePosix.cpp",
     "return dngettext(kDomain, singular, plural, n);", "return dngettext(kDomain, singular, plural, 1);",
     "counts above one take the singular: '3 more balance gap not listed'"),
    # A read error part way through.
    ("read-error-mid-line-is-format", "convert/TextModeReader.cpp",
     "            if (available == 0 || m_failed)\n                return false;\n            m_lineHasNul",
     "            if (available == 0)\n                return false;\n            m_lineHasNul",
     "a read error part way through a line is reported as a format error, not as 'CSVファイルを開けません'"),
    ("read-error-in-header-is-format", "convert/TextModeReader.cpp",
     "            if (!any || m_failed)", "            if (!any)",
     "a read error part way through the header is reported as a file that is not the bank's"),
    # What an installation puts on the desktop: the OFX type and the desktop entry.
    ("mime-database-not-built", "packaging/CMakeLists.txt",
     "execute_process(COMMAND \\${ZUMBREL_UPDATE_MIME_DATABASE}", "message(STATUS \\${ZUMBREL_UPDATE_MIME_DATABASE}",
     "after cmake --install the desktop still takes a statement for plain text"),
    ("mime-database-built-when-staged", "packaging/CMakeLists.txt",
     "if(\\\"\\$ENV{DESTDIR}\\\" STREQUAL \\\"\\\" AND ZUMBREL_UPDATE_MIME_DATABASE)",
     "if(ZUMBREL_UPDATE_MIME_DATABASE)",
     "a staged install rebuilds the MIME database of the machine it is staged on"),
    ("mime-type-not-text", "resources/io.github.orvandel.zumbrel.mime.xml",
     "    <sub-class-of type=\"text/plain\"/>\n", "",
     "with the package installed a statement is offered to no text editor under \"Open with\""),
    ("desktop-entry-no-file", "resources/zumbrel.desktop",
     "Exec=zumbrel %f", "Exec=zumbrel",
     "\"Open with Zumbrel\" on a CSV file opens the window without converting the file"),
    ("desktop-entry-other-icon", "resources/zumbrel.desktop",
     "Icon=zumbrel", "Icon=io.github.orvandel.zumbrel",
     "the menu shows Zumbrel without its icon"),
    # ---- The Windows-only files, built with mingw-w64 and tested under Wine.
    ("win-catalogue-never-japanese", "convert/platform/CatalogueWin32.cpp",
     "g_language = PRIMARYLANGID(language) == LANG_JAPANESE ? language : 0;", "g_language = 0;",
     "the converter speaks English on a Japanese Windows"),
    ("win-plural-always", "convert/platform/CatalogueWin32.cpp",
     "    return n == 1 ? singular : plural;", "    return plural;",
     "'1 more balance gaps not listed' in English"),
    ("win-lookup-passes-over", "convert/platform/CatalogueWin32.cpp",
     "return std::strcmp(entry.english, text) < 0;", "return std::strcmp(entry.english, text) <= 0;",
     "the lookup passes over each text's translation: English on a Japanese Windows"),
    ("win-reason-keeps-full-stop", "convert/platform/CatalogueWin32.cpp",
     "text.back() == L'.' || text.back() == L'\\x3002'", "text.back() == L'.'",
     "a Japanese system reason keeps its full stop inside the parentheses"),
    ("win-missing-file-as-path", "convert/platform/CatalogueWin32.cpp",
     "{std::errc::no_such_file_or_directory, ERROR_FILE_NOT_FOUND},",
     "{std::errc::no_such_file_or_directory, ERROR_PATH_NOT_FOUND},",
     "a missing file is said to be a missing path"),
    ("win-arguments-in-code-page", "app/platform/ConsoleWin32.cpp",
     "    if (!wide)\n        return std::vector<std::string>(argv + 1, argv + argc);",
     "    if (true)\n        return std::vector<std::string>(argv + 1, argv + argc);",
     "file names outside the system's code page are lost from the command line"),
    ("win-stdout-text-mode", "app/platform/ConsoleWin32.cpp",
     "    _setmode(_fileno(stdout), _O_BINARY);\n", "",
     "a statement written to standard output gets a carriage return before every line feed"),
    ("win-wide-from-code-page", "convert/platform/WideText.cpp",
     "const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);\n"
     "    std::wstring wide(static_cast<std::size_t>(units), L'\\0');\n"
     "    MultiByteToWideChar(CP_UTF8,",
     "const int units = MultiByteToWideChar(CP_ACP, 0, utf8.data(), size, nullptr, 0);\n"
     "    std::wstring wide(static_cast<std::size_t>(units), L'\\0');\n"
     "    MultiByteToWideChar(CP_ACP,",
     "Japanese texts and names are read in the system's code page, not as UTF-8"),
    ("win-utf8-cut", "convert/platform/WideText.cpp",
     "WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), bytes, nullptr, nullptr);",
     "WideCharToMultiByte(CP_UTF8, 0, wide.data(), size - 1, utf8.data(), bytes, nullptr, nullptr);",
     "the last character of every name and text is lost"),
    ("win-expand-sz-refused", "ui/win32/RegistryAccountStore.cpp",
     "if (type != REG_SZ && type != REG_EXPAND_SZ)", "if (type != REG_SZ)",
     "an account number stored as an expandable string is refused as a wrong type"),
    ("win-empty-binary-refused", "ui/win32/RegistryAccountStore.cpp",
     "if (status != ERROR_SUCCESS || data.empty())", "if (status != ERROR_SUCCESS)",
     "an empty value of another type is refused instead of read as nothing stored"),
    ("win-drop-of-many-converts-one", "ui/win32/MainForm.cpp",
     "for (UINT i = 0; i < count; ++i) {", "for (UINT i = 0; i < count && i < 1; ++i) {",
     "a drop of several files converts the first alone"),
    ("win-drop-number-not-stored", "ui/win32/MainForm.cpp",
     "if (!files.empty() && SaveAccountId())", "if (!files.empty())",
     "a drop converts without storing the typed number first"),
    ("win-warnings-without-icon", "ui/win32/Win32Host.cpp",
     "WideFromUtf8(caption).c_str(), MB_OK | MB_ICONWARNING);", "WideFromUtf8(caption).c_str(), MB_OK);",
     "the box of warnings looks like an error box"),
    ("win-focus-to-other-window-stores", "ui/win32/MainForm.cpp",
     "next && next != control(IdEditAccount) && IsChild(m_hwnd, next);",
     "next && next != control(IdEditAccount);",
     "the number is stored when the focus goes to another window"),
    ("win-failure-shown-twice", "ui/win32/MainForm.cpp",
     "        return true;\n    if (m_storeFailurePending)\n        return false;\n",
     "        return true;\n",
     "a failed store is reported once more for each try while its message shows"),
    ("win-click-during-failure", "ui/win32/MainForm.cpp",
     "if (code != BN_CLICKED || m_storeFailurePending)", "if (code != BN_CLICKED)",
     "a click while a store failure waits to be shown converts or quits"),
    ("win-convert-not-bold", "ui/win32/MainForm.cpp",
     "placement.id == IdButtonConvert ? boldFont.get() : font.get()", "font.get()",
     "the Convert button's text is not bold"),
    ("win-quit-button-wider", "ui/win32/MainForm.cpp",
     "{TMForm::IdButtonQuit, 152, 48, 49, 25}", "{TMForm::IdButtonQuit, 152, 48, 50, 25}",
     "the Quit button is a pixel wider than designed"),
    ("win-wrong-type-converts", "ui/win32/MainForm.cpp",
     "        m_parts.host.showApplicationError(AccountIdWrongTypeText());\n        return false;",
     "        m_parts.host.showApplicationError(AccountIdWrongTypeText());\n        return true;",
     "a wrongly typed stored number still converts the command line's file, with an empty account"),
    ("win-minimised-converts-at-once", "ui/win32/MainForm.cpp",
     "if (!m_shownBefore && IsWindowVisible(m_hwnd) && !IsIconic(m_hwnd)) {",
     "if (!m_shownBefore && IsWindowVisible(m_hwnd)) {",
     "a window started minimised converts its file before it is restored"),
    ("win-focus-not-restored", "ui/win32/MainForm.cpp",
     "const HWND target = m_lastFocus && IsChild(m_hwnd, m_lastFocus) ? m_lastFocus : control(IdEditAccount);",
     "const HWND target = control(IdEditAccount);",
     "coming back to the window puts the focus into the box, not where it was"),
    ("win-error-without-icon", "ui/win32/Win32Host.cpp",
     "MB_OK | MB_ICONERROR", "MB_OK",
     "the application's error box shows no error icon"),
    ("win-elevated-accepts-drops", "ui/win32/MainForm.cpp",
     "    if (!RunsElevated()) {", "    if (true) {",
     "a window run as administrator lets any lower process send it drops"),
    # What the Win32 window finds about itself: its folder, its data folder, its open dialog.
    ("win-module-name-cut", "ui/win32/ProgramFiles.cpp",
     "if (length < name.size()) {", "if (length <= name.size()) {",
     "from a program folder at the path limit the statement and the help are looked for in the folder above"),
    ("win-data-folder-roaming", "ui/win32/ProgramFiles.cpp",
     "SHGetKnownFolderPath(FOLDERID_LocalAppData,", "SHGetKnownFolderPath(FOLDERID_RoamingAppData,",
     "an installation for all users writes the statement into the roaming profile, copied at every sign-in"),
    ("win-data-folder-shared", "ui/win32/ProgramFiles.cpp",
     "/ PathFromUtf8(kSettingsOrganization) / PathFromUtf8(kSettingsApplication);",
     "/ PathFromUtf8(kSettingsOrganization);",
     "the statement lands in the organisation's folder, beside other programs' files"),
    ("win-help-in-data-folder", "ui/win32/ProgramFiles.cpp",
     "return ProgramDirectory() / L\"Zumbrel.chm\";", "return ProgramDataDirectory() / L\"Zumbrel.chm\";",
     "the help is looked for in the user's data folder, where it never is"),
    ("win-dialog-max-path", "ui/win32/OpenDialog.cpp",
     "constexpr DWORD kPathCapacity = 32768;", "constexpr DWORD kPathCapacity = MAX_PATH;",
     "a chosen file whose path is longer than MAX_PATH is dropped: the click does nothing"),
    ("win-dialog-filter-forgotten", "ui/win32/OpenDialog.cpp",
     "    m_filterIndex = dialog.nFilterIndex;\n", "",
     "the next dialog offers the CSV filter again after the user chose All Files"),
    ("win-dialog-file-forgotten", "ui/win32/OpenDialog.cpp",
     "    m_lastFile.copy(file.data(), std::min<std::size_t>(m_lastFile.size(), kPathCapacity - 1));\n", "",
     "the next dialog starts without the file chosen last"),
    ("win-dialog-read-only-box", "ui/win32/OpenDialog.cpp",
     "OFN_EXPLORER | OFN_HIDEREADONLY |", "OFN_EXPLORER |",
     "the dialog shows a read-only check box that means nothing here"),
    ("win-dialog-moves-current-folder", "ui/win32/OpenDialog.cpp",
     " | OFN_NOCHANGEDIR;", ";",
     "choosing a file moves the program's current folder, and a relative path then means another file"),
    # The Windows setup program: which folders an installation for all users accepts, and what its
    # uninstaller removes.
    ("setup-generic-write-passes", "packaging/windows/FolderRights.nsh",
     "!define FOLDER_WRITE_RIGHTS 0x500D0056", "!define FOLDER_WRITE_RIGHTS 0x100D0056",
     "a folder granting users GENERIC_WRITE takes an installation for all users, which they can then swap"),
    ("setup-owner-only", "packaging/windows/FolderRights.nsh",
     "        IntOp $4 $4 & ${FOLDER_WRITE_RIGHTS}", "        IntOp $4 $4 & 0",
     "a folder that administrators own but users may write takes an installation for all users"),
    ("setup-creator-owner-refused", "packaging/windows/FolderRights.nsh",
     "    ${OrIf} $R8 == \"S-1-3-0\"\n", "",
     "an installation for all users refuses Program Files itself, as Windows sets it up"),
    ("setup-uninstall-leaves-made-folder", "packaging/windows/NSIS.template.in",
     "    ${If} $4 < $R3", "    ${If} $4 <= $R3",
     "uninstalling for all users leaves the empty folder the setup program made above the installation"),
    # The statement's NAME and MEMO.
    ("name-holds-33", "convert/NameAndMemo.cpp",
     "PrefixLength(description, kNameCharacters, description.size())",
     "PrefixLength(description, kNameCharacters + 1, description.size())",
     "NAME holds 33 characters, more than OFX allows, and importers break the last one"),
    ("memo-for-every-long-byte-count", "convert/NameAndMemo.cpp",
     "    if (nameLength == description.size())\n        return {description, {}, false};\n", "",
     "a description of 32 Japanese characters gets a MEMO line, which HomeBank appends to its memo"),
    ("memo-bytes-unbounded", "convert/NameAndMemo.cpp",
     "PrefixLength(description, kMemoCharacters, kMemoBytes)",
     "PrefixLength(description, kMemoCharacters, description.size())",
     "a MEMO of 255 Japanese characters passes the 390 bytes importers keep, and arrives cut and broken"),
    ("memo-cut-unsaid", "convert/NameAndMemo.cpp",
     "memoLength != description.size()}", "false}",
     "a description whose end MEMO loses is converted without a warning, and --strict passes it"),
    # How the window hands the statement on.
    ("hand-over-without-application", "ui/common/StatementHandOver.cpp",
     "    if (desktop.openInStatementApplication(statement))\n        return;\n",
     "    desktop.openInStatementApplication(statement);\n",
     "the advice comes also after the finance application took the statement"),
    ("folder-shown-on-no", "ui/common/StatementHandOver.cpp",
     "    if (desktop.askToShowFolder(ImportAdviceFor(statement)) && !desktop.showInFolder(statement))",
     "    if (!desktop.askToShowFolder(ImportAdviceFor(statement)) | !desktop.showInFolder(statement))",
     "the folder opens although the user answered no"),
    ("folder-notice-unsaid", "ui/common/StatementHandOver.cpp",
     "&& !desktop.showInFolder(statement))", "&& !desktop.showInFolder(statement) && false)",
     "はい where nothing can show the folder does nothing, and the user is not told where it is"),
    # The application for the OFX type, found as the freedesktop rules find it.
    ("lookup-parent-type-counted", "ui/qt/DesktopApplications.cpp",
     "if (mustList && !listValue(entry.value(QStringLiteral(\"MimeType\"))).contains(mimeType))",
     "if (mustList && !listValue(entry.value(QStringLiteral(\"MimeType\"))).contains(mimeType) &&\n"
     "        !listValue(entry.value(QStringLiteral(\"MimeType\"))).contains(QStringLiteral(\"text/plain\")))",
     "with no finance application the statement goes to the text editor, as xdg-open gave it on KDE"),
    ("lookup-desktop-not-lowered", "ui/qt/DesktopApplications.cpp",
     "desktops.append(desktop.toLower());", "desktops.append(desktop);",
     "the choice the user made in KDE's own list (kde-mimeapps.list) is never read"),
    ("lookup-removed-kept", "ui/qt/DesktopApplications.cpp",
     "            removed.insert(id);\n", "            Q_UNUSED(id);\n",
     "an application the user removed from the OFX type still gets the statement"),
    ("lookup-default-removal-unchecked", "ui/qt/DesktopApplications.cpp",
     "            if (removed.contains(id))\n                continue;\n            if (std::optional<DesktopApplication> application = usable(id, false))",
     "            if (std::optional<DesktopApplication> application = usable(id, false))",
     "the system's default for OFX gets the statement although the user removed it"),
    ("lookup-system-entries-first", "ui/qt/DesktopApplications.cpp",
     "    return QStringList{baseFolder(\"XDG_DATA_HOME\", QDir::homePath() + QStringLiteral(\"/.local/share\"))} +\n"
     "           baseFolders(\"XDG_DATA_DIRS\", {QStringLiteral(\"/usr/local/share\"), QStringLiteral(\"/usr/share\")});",
     "    return baseFolders(\"XDG_DATA_DIRS\", {QStringLiteral(\"/usr/local/share\"), QStringLiteral(\"/usr/share\")}) +\n"
     "           QStringList{baseFolder(\"XDG_DATA_HOME\", QDir::homePath() + QStringLiteral(\"/.local/share\"))};",
     "the user's own copy of an entry (one hidden to delete it) is shadowed by the system's"),
    ("lookup-last-entry-of-id", "ui/qt/DesktopApplications.cpp",
     "            if (!entries.pathById.contains(id)) {", "            if (true) {",
     "an entry the user deleted with a hidden copy still gets the statement"),
    ("lookup-subfolder-id", "ui/qt/DesktopApplications.cpp",
     "applications.relativeFilePath(path).replace(u'/', u'-');", "applications.relativeFilePath(path);",
     "a default that names an entry in a subfolder (kde4-kmymoney.desktop) is never found"),
    ("lookup-tryexec-ignored", "ui/qt/DesktopApplications.cpp",
     "!tryExec.isEmpty() && !programExists(tryExec))", "false)",
     "an entry whose program is gone is taken, and the statement goes nowhere"),
    ("lookup-terminal-taken", "ui/qt/DesktopApplications.cpp",
     " ||\n        entry.value(QStringLiteral(\"Terminal\")) == QLatin1String(\"true\"))", ")",
     "a terminal program is started without a terminal"),
    ("lookup-no-file-code-taken", "ui/qt/DesktopApplications.cpp",
     "if (!exec || std::none_of(exec->begin(), exec->end(), containsFileCode))",
     "if (!exec)",
     "an application that takes no file is started without the statement, and nothing is said"),
    ("lookup-file-inside-argument", "ui/qt/DesktopApplications.cpp",
     "if (containsFileCode(quoted) && !isFileCode(quoted))", "if (false)",
     "an entry that runs sh -c \"app %f\" is taken, and the file's name would be read as a command"),
    # Whether the desktop can show the compiled help, asked of the same lookup.
    ("help-viewer-alias-not-asked", "ui/qt/HelpFiles.cpp",
     "QStringList{type.name()} + type.aliases()", "QStringList{type.name()}",
     "xchm, whose entry names the CHM type by its alias, is not seen, and the help opens in the browser"),
    ("help-viewer-canonical-not-asked", "ui/qt/HelpFiles.cpp",
     "QStringList{type.name()} + type.aliases()", "type.aliases()",
     "a viewer registered under the CHM type's own name is not seen, and the help opens in the browser"),
    ("help-viewer-any-entry", "ui/qt/HelpFiles.cpp",
     "        if (applicationFor(name))\n            return true;\n    }\n    return false;",
     "        if (applicationFor(name))\n            return true;\n    }\n    return true;",
     "with no viewer for the compiled help, it is still handed to the desktop and nothing opens"),
    ("exec-path-as-url", "ui/qt/DesktopApplications.cpp",
     "            if (code == u'f' || code == u'F')\n                expanded += file;",
     "            if (code == u'f' || code == u'F')\n                expanded += url;",
     "an application that asks for a path (%f) gets a URL, which GnuCash and others cannot open"),
    ("exec-quote-escape-kept", "ui/qt/DesktopApplications.cpp",
     "QStringLiteral(\"\\\"`$\\\\\").contains(text[i + 1]))\n                    ++i;",
     "QStringLiteral(\"\\\"`$\\\\\").contains(text[i + 1]))\n                    {}",
     "a program path with a quoted backslash or quote in it gets the backslash too, and does not start"),
    ("exec-percent-doubled", "ui/qt/DesktopApplications.cpp",
     "            else if (code == u'%')\n                expanded += u'%';",
     "            else if (code == u'%')\n                expanded += QStringLiteral(\"%%\");",
     "an argument with a literal percent sign reaches the application doubled"),
    ("launch-failure-unsaid", "ui/qt/DesktopApplications.cpp",
     "    return process.startDetached();", "    process.startDetached();\n    return true;",
     "an entry whose program cannot be started swallows the statement: no application, no advice"),
    ("win-association-flags-dropped", "ui/win32/Win32Host.cpp",
     "AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN,", "AssocQueryStringW(ASSOCF_NONE,",
     "on Windows an unregistered .ofx counts as associated (the Open With dialog's program), and no advice comes"),
    ("win-statement-not-opened", "ui/win32/Win32Host.cpp",
     "return IsAssociated(statement.extension().wstring()) && shellOpen(statement, SW_SHOW);",
     "return IsAssociated(statement.extension().wstring());",
     "Zumbrel.exe file.csv ends without handing the statement to its application"),
    ("win-shell-failure-unsaid", "ui/win32/Win32Host.cpp",
     "    return ShellExecuteExW(&info) != FALSE;", "    ShellExecuteExW(&info);\n    return true;",
     "where the shell starts nothing for the statement, nothing is said either"),
    ("win-advice-default-no", "ui/win32/Win32Host.cpp",
     "MB_YESNO | MB_DEFBUTTON1) == IDYES;", "MB_YESNO | MB_DEFBUTTON2) == IDYES;",
     "Enter in the advice box answers no on Windows, and the folder the user wanted does not open"),
    ("qt-advice-default-no", "ui/qt/QtHost.cpp",
     "box.setDefaultButton(QMessageBox::Yes);", "box.setDefaultButton(QMessageBox::No);",
     "Return in the advice box answers no, and the folder the user wanted does not open"),
    ("qt-error-reply-shown", "ui/qt/QtHost.cpp",
     "== QDBusMessage::ReplyMessage)", "!= QDBusMessage::InvalidMessage)",
     "without a file manager on the bus はい does nothing, and the user is not told where the folder is"),
    ("qt-folder-application-not-asked", "ui/qt/QtHost.cpp",
     "        return folders && launch(*folders, file.absolutePath());", "        return false;",
     "without a file manager on the bus the folder never opens, although an application for folders is there"),
    ("qt-statement-in-wrong-type", "ui/qt/QtHost.cpp",
     "applicationFor(fromUtf8(kOfxMimeType));", "applicationFor(QStringLiteral(\"text/plain\"));",
     "the statement goes to the text editor, as xdg-open gave it"),
    ("installed-copy-not-known", "ui/qt/StatementFile.cpp",
     "? ProgramCopy::Installed : ProgramCopy::InPlace;", "? ProgramCopy::InPlace : ProgramCopy::InPlace;",
     "the installed window run by root writes its statement into /usr/bin"),
    ("installed-rule-ignored", "ui/common/StatementLocation.cpp",
     "(copy == ProgramCopy::InPlace && filesystem_ops::IsDirectoryWritable(programDir))",
     "filesystem_ops::IsDirectoryWritable(programDir)",
     "the installed window run by root writes its statement into /usr/bin"),
    ("win-statement-shown-default", "ui/win32/Win32Host.cpp",
     "shellOpen(statement, SW_SHOW);\n    }", "shellOpen(statement, SW_SHOWDEFAULT);\n    }",
     "the statement's application is started with the help's show command, not SW_SHOW"),
    # The converter's texts in the console's encoding.
    ("console-not-converted", "app/platform/ConsolePosix.cpp",
     "    return encoding.convert(utf8);", "    return std::string(utf8);",
     "in an EUC-JP or Shift_JIS session the converter's Japanese lines are garbled"),
    ("console-c-locale-ascii", "app/platform/ConsolePosix.cpp",
     " || std::strcmp(codeset, \"ANSI_X3.4-1968\") == 0", "",
     "with LANG=C and Japanese messages every Japanese character prints as a question mark"),
]


def run(command, cwd, log, timeout=None, env=None):
    with open(log, "ab") as out:
        out.write(("\n$ " + " ".join(command) + "\n").encode())
        out.flush()
        try:
            return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, timeout=timeout,
                                  env=env).returncode
        except subprocess.TimeoutExpired:
            out.write(b"\n(timed out)\n")
            return -1


def sync_tree(source, copy):
    """Copies the tracked files of `source` into `copy`, touching only those that differ, so that
    the build after it is incremental."""
    listed = subprocess.run(["git", "-c", "safe.directory=*", "ls-files", "-z"], cwd=source, check=True,
                            stdout=subprocess.PIPE).stdout.split(b"\0")
    for name in filter(None, listed):
        relative = name.decode()
        src = source / relative
        dst = copy / relative
        if not src.is_file() or src.is_symlink():
            continue
        if dst.is_file() and filecmp.cmp(src, dst, shallow=False):
            continue
        dst.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(src, dst)  # a new time, so that the build sees the change


def failed_tests(log, since):
    text = Path(log).read_bytes()[since:].decode(errors="replace")
    names = []
    for line in text.splitlines():
        line = line.strip()
        if " - " in line and "(Failed)" in line or "(Subprocess aborted)" in line or "(Timeout)" in line \
                or "(SEGFAULT)" in line or "(Child aborted)" in line:
            names.append(line.split(" - ", 1)[-1].split(" (")[0].strip())
        elif line.startswith("[  FAILED  ] ") and "listed below" not in line:
            names.append(line[len("[  FAILED  ] "):].split(" (")[0].strip())
    return list(dict.fromkeys(names))  # ctest and the test program both name a failed Google test


def windows_only(path):
    """Whether only the Windows programs build `path`."""
    return path.startswith("ui/win32/") or path.endswith("Win32.cpp") or path in (
        "app/win32main.cpp", "convert/platform/WideText.cpp", "packaging/windows/FolderRights.nsh")


def suite_of(path):
    """Which suite tests a slip in `path`: the setup program's only in the Windows package test, but
    for its judging of a folder's rights, which a test of the Windows suite has of its own."""
    if path.startswith("packaging/windows/") and not windows_only(path):
        return "windows-package"
    return "windows" if windows_only(path) else "linux"


class Suite:
    """One build folder of the copy and the tests that run on it."""

    def __init__(self, name, build, configure, tests):
        self.name, self.build, self.configure, self.tests = name, build, configure, tests

    def prepare(self, copy, log, env):
        if run(self.configure, copy, log, env=env) != 0 or run(["cmake", "--build", str(self.build)], copy, log,
                                                                env=env) != 0:
            sys.exit(f"the unchanged copy's {self.name} build does not build (see {log})")
        if run(self.tests, copy, log, env=env) != 0:
            sys.exit(f"the {self.name} suite fails on the unchanged copy (see {log})")
        print(f"the unchanged copy passes the {self.name} suite", flush=True)


def linux_suite(copy, jobs):
    build = copy / "build"
    return Suite("Linux", build,
                 ["cmake", "-S", str(copy), "-B", str(build), "-G", "Ninja", "-DZUMBREL_BUILD_TESTS=ON"],
                 ["ctest", "--test-dir", str(build), "--output-on-failure", "--no-tests=error", "--stop-on-failure",
                  "--timeout", "300", "-j", str(jobs)])


def windows_suite(copy, jobs):
    build = copy / "build-windows"
    prefix = build / "wineprefix"
    # As scripts/test-windows.sh runs them, in one Wine session on the build's prefix.
    script = f"""set -e
LANG=C.UTF-8 LC_ALL=C.UTF-8 ZUMBREL_REQUIRE_DISPLAY=1 ctest --test-dir '{build}' --output-on-failure \\
    --no-tests=error --stop-on-failure --timeout 300 -j {jobs}
for tests in tests/convert/convert_tests.exe tests/app/zumbrel_convert_tests.exe; do
    LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 '{copy}/cmake/wine-run.sh' '{prefix}' '{build}'/$tests --gtest_brief=1 \\
        --gtest_filter='*Japanese*:*Cp932*:*KnownStatements*'
done
"""
    return Suite("Windows", build,
                 ["cmake", "-S", str(copy), "-B", str(build), "-G", "Ninja",
                  f"-DCMAKE_TOOLCHAIN_FILE={copy}/cmake/mingw-w64-x86_64.cmake", "-DZUMBREL_BUILD_UI=OFF",
                  "-DZUMBREL_BUILD_TESTS=ON"],
                 [str(copy / "cmake" / "wine-prefix.sh"), str(prefix), "bash", "-c", script])


def windows_package_suite(copy, jobs):
    # The setup program is made by CPack from the Windows build and tried under Wine, as
    # scripts/test-windows.sh ends.
    windows = windows_suite(copy, jobs)
    return Suite("Windows package", windows.build, windows.configure,
                 ["bash", str(copy / "scripts" / "test-windows-package.sh"), str(windows.build)])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("names", nargs="*")
    parser.add_argument("--scratch", default="/tmp/zumbrel-mutation")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()

    def wanted(name):
        return not args.names or any(name == n or n.endswith("*") and name.startswith(n[:-1]) for n in args.names)

    chosen = [m for m in MUTANTS if wanted(m[0])]
    unknown = {n for n in args.names if not any(m[0] == n or n.endswith("*") and m[0].startswith(n[:-1])
                                                for m in MUTANTS)}
    if unknown:
        sys.exit("no such mutant: " + ", ".join(sorted(unknown)))
    names = [m[0] for m in MUTANTS]
    if len(set(names)) != len(names):
        sys.exit("two mutants share a name: " + ", ".join(sorted({n for n in names if names.count(n) > 1})))
    if args.list:
        for name, path, _, _, what in chosen:
            print(f"{name:34} {path:40} {what}")
        return 0

    # Every snippet must stand exactly once in today's code before anything is built.
    broken = []
    for name, path, original, _, _ in chosen:
        count = (ROOT / path).read_text().count(original)
        if count != 1:
            broken.append(f"mutant {name}: its snippet stands {count} times in {path}, not once; "
                          "write it again against the code as it is now")
    if broken:
        sys.exit("\n".join(broken))

    scratch = Path(args.scratch)
    copy = scratch / "src"
    log = scratch / "log.txt"
    copy.mkdir(parents=True, exist_ok=True)
    log.write_bytes(b"")
    sync_tree(ROOT, copy)
    env = dict(os.environ)
    env["CCACHE_BASEDIR"] = str(scratch)  # the copy compiles as this checkout does, for ccache

    print(f"copy in {copy}, log in {log}", flush=True)
    suites = {}
    makers = {"linux": linux_suite, "windows": windows_suite, "windows-package": windows_package_suite}
    for kind, make in makers.items():
        if any(suite_of(m[1]) == kind for m in chosen):
            suites[kind] = make(copy, args.jobs)
    for suite in suites.values():
        suite.prepare(copy, log, env)

    results = []
    for name, path, original, replacement, what in chosen:
        suite = suites[suite_of(path)]
        target = copy / path
        text = target.read_text()
        target.write_text(text.replace(original, replacement, 1))
        started = time.time()
        with open(log, "ab") as out:
            out.write(f"\n==== mutant {name} ({suite.name})\n".encode())
        since = log.stat().st_size
        try:
            if run(["cmake", "--build", str(suite.build)], copy, log, env=env) != 0:
                outcome, tests = "not built", []
            elif run(suite.tests, copy, log, timeout=1800, env=env) != 0:
                outcome, tests = "caught", failed_tests(log, since)
            else:
                outcome, tests = "MISSED", []
        finally:
            target.write_text(text)
        results.append((name, outcome, what, tests))
        print(f"{outcome:9} {name:34} {time.time() - started:5.0f}s  {', '.join(tests[:2]) or what}", flush=True)

    # Leave the copy built as the tree is, for the next run.
    for suite in suites.values():
        run(["cmake", "--build", str(suite.build)], copy, log, env=env)
    built = [r for r in results if r[1] != "not built"]
    caught = [r for r in built if r[1] == "caught"]
    print(f"\ncaught {len(caught)} of {len(built)}"
          + (f" ({len(results) - len(built)} not built)" if len(built) != len(results) else ""))
    for name, outcome, what, _ in results:
        if outcome != "caught":
            print(f"  {outcome}: {name}: {what}")
    return 0 if len(caught) == len(built) else 1


if __name__ == "__main__":
    sys.exit(main())
