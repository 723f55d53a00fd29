#!/usr/bin/env python3
"""Mutation measure: does the suite notice a plausible slip in the conversion?

Each mutant below is one small programming slip: a file, an exact snippet of today's code, what the
slip makes of it, and what a user would get. One at a time, a mutant is applied to a scratch copy of
the tree (never this checkout), the copy is built incrementally in one build folder, and the Linux
suite runs as the README runs it (ctest). A mutant is caught when a test fails. The report lists
every mutant as caught, missed or not built, and the figure caught/total.

Usage: python3 tests/mutation/run.py [--scratch DIR] [--jobs N] [--list] [NAME...]
  NAME...    only these mutants (default: all)
  --scratch  where the copy and its build folder live (default: /tmp/zumbrel-mutation)
  --jobs     tests run at once by ctest (default: 1, as the README runs them)

A snippet that no longer stands in its file exactly once is an error naming the mutant: the code
moved, and the mutant must be written again against it. Set CMAKE_CXX_COMPILER_LAUNCHER=ccache to
rebuild faster.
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
    ("digits-over-18", "convert/Decimal.h",
     "if (text.empty() || text.size() > 18)",
     "if (text.empty() || text.size() > 20)",
     "numbers of 19 and 20 digits read as plain digits overflow"),
    ("time-fits-uint32", "convert/JNBTransaction.cpp",
     "wide > std::numeric_limits<std::int32_t>::max())",
     "wide > std::numeric_limits<std::uint32_t>::max())",
     "a time field beyond 31 bits wraps to a negative value"),
    ("nul-at-line-end", "convert/CsvFields.cpp",
     "std::memchr(line.data(), '\\0', line.size()) != nullptr;",
     "std::memchr(line.data(), '\\0', line.size() - 1) != nullptr;",
     "a NUL byte as the last byte of a line is passed over and the file converted"),
    ("zero-paid-out-deposit", "convert/JNBTransaction.cpp",
     "const bool deposit = paidOut.empty();",
     "const bool deposit = paidOut.empty() || paidOut == \"0\";",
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
     "return start.starts_with(layout->Header());",
     "return layout->Header().starts_with(start);",
     "a first line that holds only the beginning of the bank's header is taken for it"),
    # The compact records.
    ("narrow-negative-field", "convert/TransactionList.cpp",
     "return value >= 0 && value <= 0xFF;",
     "return value <= 0xFF;",
     "a negative month, day or time field comes back as 255"),
    ("narrow-negative-year", "convert/TransactionList.cpp",
     "t.year >= 0 && t.year <= 0xFFFF",
     "t.year <= 0xFFFF",
     "a negative year comes back as a large one"),
    ("narrow-serial-64", "convert/TransactionList.cpp",
     "record.serial <= std::numeric_limits<std::uint32_t>::max();",
     "record.serial <= std::numeric_limits<std::int64_t>::max();",
     "a sequence number beyond 32 bits is cut"),
    ("names-grown-to-request", "convert/TransactionList.cpp",
     "const std::size_t capacity = std::max(m_capacity * 2, m_size + size);",
     "const std::size_t capacity = size;",
     "the names block, grown from a source of unknown size, holds the request only: a heap overflow"),
    ("name-taken-as-stored", "convert/TransactionList.cpp",
     "if (!name.empty() && !before(name.data(), m_names.data()) &&",
     "if (!name.empty() &&",
     "a name from elsewhere is not copied into the list, which then points at whatever stands there"),
    ("line-of-lower-bound", "convert/TransactionList.cpp",
     "std::upper_bound(m_linesWithoutRecord.begin()",
     "std::lower_bound(m_linesWithoutRecord.begin()",
     "a record after an empty line is given the wrong line number"),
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
     "for (; magnitude >= 100; magnitude /= 100) {",
     "for (; magnitude > 100; magnitude /= 100) {",
     "a number of 100 is written from beyond the digit pairs"),
    ("magnitude-signed", "convert/BufferedWriter.h",
     "std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);",
     "std::uint64_t magnitude = static_cast<std::uint64_t>(value);",
     "a negative number is written as a huge one"),
    ("digit-count-short", "convert/BufferedWriter.h",
     "    if (rest >= 10)\n        ++digits;\n",
     "",
     "a number of an even count of digits is counted one short and written over the byte before it"),
    ("sign-before-blanks", "convert/BufferedWriter.h",
     "    if (fill == '0' && negative)\n",
     "    if (negative)\n",
     "a negative year is written with its sign before the blanks"),
    ("id-number-eight-wide", "convert/OfxWriter.cpp",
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
     "out.put(bank.branchId);",
     "out.put(bank.bankId);",
     "the statement names the bank's number as its branch"),
    # The checks.
    ("warnings-unsorted", "convert/StatementChecks.cpp",
     "std::stable_sort(result.warnings.begin(), result.warnings.end(),",
     "std::stable_sort(result.warnings.begin(), result.warnings.begin(),",
     "warnings are listed in the order the checks found them, not by line"),
    # One field's width alone cannot make two ids alike (the id's length tells it), so each slip
    # below lets two fields vary.
    ("fixed-width-month-day", "convert/StatementChecks.cpp",
     "t.month >= 0 && t.month <= 99 && t.day >= 0 && t.day <= 99",
     "t.month >= -99 && t.month <= 999 && t.day >= -99 && t.day <= 999",
     "ids with three-character months and days are taken for fixed width: a repeated id passes --strict"),
    ("fixed-width-year-number", "convert/StatementChecks.cpp",
     "return t.year >= 1000 && t.year <= 9999 && t.month >= 0 && t.month <= 99 && t.day >= 0 && t.day <= 99 &&\n"
     "           record.serial >= 0 && record.serial <= 9999999;",
     "return t.year >= 1000 && t.year <= 99999 && t.month >= 0 && t.month <= 99 && t.day >= 0 && t.day <= 99 &&\n"
     "           record.serial >= 0 && record.serial <= 99999999;",
     "ids with five-digit years and eight-digit numbers are taken for fixed width"),
    ("fixed-width-unchecked", "convert/StatementChecks.cpp",
     "        if (!HasFixedWidthId(record))\n            return false;\n",
     "",
     "ids of any width are taken to compare as their fields: a repeated id passes --strict"),
    ("equal-ids-rise", "convert/StatementChecks.cpp",
     "if (!first && !(previous < key))",
     "if (!first && previous > key)",
     "two lines in a row with the same id pass as rising"),
    ("limit-off-by-one", "convert/StatementChecks.cpp",
     "if (count++ < m_limit)",
     "if (++count < m_limit)",
     "one warning fewer is listed than the limit"),
    # The write: one way for a file (a private temporary, its rights through its descriptor, synced,
    # renamed, the folder synced), the system's own answers, and what is written as it is.
    ("temporary-not-private", "convert/platform/OpenFilePosix.cpp",
     "privateFile ? 0600 : 0666", "0666",
     "another user can open the temporary of a private statement and read the new one"),
    ("no-sync-before-rename", "convert/AtomicFile.cpp",
     "        if (!error)\n            filesystem_ops::SyncFile(file, error);\n", "",
     "the temporary is not synced before it takes the statement's place: a power loss leaves it empty"),
    ("no-directory-sync", "convert/AtomicFile.cpp",
     "        filesystem_ops::SyncDirectory(DirectoryOf(m_final.path), ignored);\n", "",
     "after the rename the folder is not synced: a power loss can bring back the earlier statement"),
    ("write-check-opens-the-statement", "convert/platform/FileSystemPosix.cpp",
     "if (faccessat(AT_FDCWD, HandleName(file.handle).c_str(), W_OK, AT_EACCESS) != 0)",
     "if (const int probe = open(HandleName(file.handle).c_str(), O_WRONLY | O_NONBLOCK); probe < 0 || close(probe))",
     "a folder watcher sees the earlier statement finished before the new one is written"),
    ("read-only-replaced", "convert/AtomicFile.cpp",
     "if (m_final.kind == FileKind::Regular && !m_final.created && !filesystem_ops::MayWrite(m_final, m_error))",
     "if (false)",
     "a read-only statement is replaced"),
    ("owner-not-kept", "convert/platform/FileSystemPosix.cpp",
     "if (fchown(fd, info.st_uid, info.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {",
     "if (false) {",
     "a statement replaced by root or a member of its group loses its owner and group"),
    ("acl-dropped", "convert/platform/FileSystemPosix.cpp",
     "const int set = acl_set_fd(fd, acl);", "const int set = 0;",
     "a replaced statement loses its access control list, and its group may write it"),
    ("attributes-dropped", "convert/platform/FileSystemPosix.cpp",
     "            fsetxattr(fd, name, value.data(), value.size(), 0);\n", "            {}\n",
     "a replaced statement loses its extended attributes"),
    ("link-replaced-not-its-file", "convert/platform/FileSystemPosix.cpp",
     "        found.path = std::string(text.data(), static_cast<std::size_t>(length));\n", "",
     "a link to the statement is replaced by a file, and the file it named keeps the earlier statement"),
    ("descriptor-links-unseen", "convert/platform/FileSystemPosix.cpp",
     "    return errno == ELOOP;", "    return false;",
     "-o /dev/stdout into a file replaces the file instead of writing where the shell writes"),
    ("own-descriptor-reopened", "convert/platform/FileSystemPosix.cpp",
     "found.kind = own ? FileKind::OwnOpenFile : FileKind::OthersOpenFile;",
     "found.kind = FileKind::OthersOpenFile;",
     "-o /dev/stdout between a shell's own writes lands at the wrong place"),
    ("refused-rename-is-a-write-error", "convert/ConvertStatement.cpp",
     "output.replaceRefused() ? ConvertError::CannotOpenOfx : ConvertError::CannotWriteOfx",
     "ConvertError::CannotWriteOfx",
     "a folder that refuses the statement's place says the statement could not be written"),
    ("refused-rename-leaves-temporary", "convert/AtomicFile.cpp",
     "        m_replaceRefused = true;\n        discardTemporary();\n", "        m_replaceRefused = true;\n",
     "a refused rename leaves the finished temporary beside the statement"),
    ("new-statement-private", "convert/AtomicFile.cpp",
     "m_file.reset(CreateNewFile(path, m_final.kind == FileKind::Regular, m_error));",
     "m_file.reset(CreateNewFile(path, true, m_error));",
     "a new statement is readable by its owner alone, whatever the umask or the folder's default list"),
    ("interrupt-slot-kept", "convert/platform/InterruptPosix.cpp",
     "    g_taken[m_slot].store(false);\n",
     "",
     "the interrupt watcher's slot is not released after a write"),
    ("sigxfsz-unhandled", "convert/platform/InterruptPosix.cpp",
     "constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};",
     "constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};",
     "a run past the file size limit leaves its temporary behind"),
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
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("names", nargs="*")
    parser.add_argument("--scratch", default="/tmp/zumbrel-mutation")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()

    chosen = [m for m in MUTANTS if not args.names or m[0] in args.names]
    unknown = set(args.names) - {m[0] for m in MUTANTS}
    if unknown:
        sys.exit("no such mutant: " + ", ".join(sorted(unknown)))
    if args.list:
        for name, path, _, _, what in chosen:
            print(f"{name:30} {path:40} {what}")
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
    build = copy / "build"
    log = scratch / "log.txt"
    copy.mkdir(parents=True, exist_ok=True)
    log.write_bytes(b"")
    sync_tree(ROOT, copy)
    env = dict(os.environ)
    env["CCACHE_BASEDIR"] = str(scratch)  # the copy compiles as this checkout does, for ccache
    ctest = ["ctest", "--test-dir", str(build), "--output-on-failure", "--no-tests=error", "--stop-on-failure",
             "--timeout", "300", "-j", str(args.jobs)]

    print(f"copy in {copy}, log in {log}", flush=True)
    if run(["cmake", "-S", str(copy), "-B", str(build), "-G", "Ninja", "-DZUMBREL_BUILD_TESTS=ON"], copy, log,
           env=env) != 0 or run(["cmake", "--build", str(build)], copy, log, env=env) != 0:
        sys.exit(f"the unchanged copy does not build (see {log})")
    if run(ctest, copy, log, env=env) != 0:
        sys.exit(f"the suite fails on the unchanged copy (see {log})")
    print("the unchanged copy passes", flush=True)

    results = []
    for name, path, original, replacement, what in chosen:
        target = copy / path
        text = target.read_text()
        target.write_text(text.replace(original, replacement, 1))
        started = time.time()
        with open(log, "ab") as out:
            out.write(f"\n==== mutant {name}\n".encode())
        since = log.stat().st_size
        try:
            if run(["cmake", "--build", str(build)], copy, log, env=env) != 0:
                outcome, tests = "not built", []
            elif run(ctest, copy, log, timeout=1800, env=env) != 0:
                outcome, tests = "caught", failed_tests(log, since)
            else:
                outcome, tests = "MISSED", []
        finally:
            target.write_text(text)
        results.append((name, outcome, what, tests))
        print(f"{outcome:9} {name:30} {time.time() - started:5.0f}s  {', '.join(tests[:2]) or what}", flush=True)

    # Leave the copy built as the tree is, for the next run.
    run(["cmake", "--build", str(build)], copy, log, env=env)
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
