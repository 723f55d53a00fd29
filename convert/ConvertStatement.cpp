/*
 * Turns bank CSV files into one OFX statement and tells the host how it went. ConvertStatement()
 * drives the whole run: it reads the inputs one by one, merges them, checks the result against the
 * statement about to be replaced, writes the new one, and only then shows an error or warnings and
 * hands the statement over. The read and write functions also work alone, on a path or on an open
 * stream. Failures travel as a ConvertStatus, and running out of memory is turned into one as
 * well.
 */
#include "ConvertStatement.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "AtomicFile.h"
#include "BufferedWriter.h"
#include "ByteSource.h"
#include "Downloads.h"
#include "EarlierStatement.h"
#include "FormatText.h"
#include "Host.h"
#include "OfxWriter.h"
#include "StatementChecks.h"
#include "StatementReader.h"
#include "TransactionList.h"
#include "Utf8Path.h"
#include "platform/Catalogue.h"
#include "platform/FileSystem.h"
#include "platform/OpenFile.h"
#include "platform/SystemError.h"

namespace {

// Lets a unique_ptr close the file on every way out; unique_ptr does not call it for a null
// pointer, so a failed open closes nothing.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

ConvertStatus OutOfMemory()
{
    // TRANSLATORS: the English of the message "メモリが不足しています"; in Japanese, that message
    // itself, which the converter then does not repeat as its reason.
    return {ConvertError::OutOfMemory, 0, Translate("out of memory")};
}

} // namespace

// These texts are fixed Japanese and do not pass through Translate(), unlike the reasons carried
// in a ConvertStatus. The switch has no default, so a compiler can warn when a new error is left
// out; such a value gets an empty text.
std::string_view MessageFor(ConvertError error)
{
    switch (error) {
    case ConvertError::None:
        return {};
    case ConvertError::CannotOpenCsv:
        return "CSVファイルを開けません";
    case ConvertError::BadFormat:
        return "ファイル形式が不正です";
    case ConvertError::NoTransactions:
        return "取引データがありません";
    case ConvertError::CannotOpenOfx:
        return "OFXファイルを開けません";
    case ConvertError::CannotWriteOfx:
        return "OFXファイルに書き込めません";
    case ConvertError::OutOfMemory:
        return "メモリが不足しています";
    }
    return {};
}

ConvertStatus ReadStatementFile(const std::filesystem::path& csvPath, TransactionList& list)
{
    std::error_code error;
    std::unique_ptr<std::FILE, FileCloser> file(OpenFile(csvPath, "rb", error));
    if (!file)
        return {ConvertError::CannotOpenCsv, 0, SystemReason(error)};
    return ReadStatement(file.get(), list);
}

// Leaves `in` open, since FileSource does not own it; ReadStatementFile() closes the one it
// opened.
ConvertStatus ReadStatement(std::FILE* in, TransactionList& list)
{
    try {
        FileSource source(in);
        ConvertStatus status = Read(source, list);
        if (status.ok() && list.empty())
            status = {ConvertError::NoTransactions, 0, Translate("the file holds the header line only")};
        // The file's identity goes along with its records, so that WriteStatementFile() can refuse
        // to replace a file they were read from. It is taken from the open stream rather than from
        // a path, and kept only for an input that was read successfully.
        if (const std::optional<FileIdentity> file = filesystem_ops::IdentityOf(in); status.ok() && file)
            list.addSource(*file);
        return status;
    } catch (const std::bad_alloc&) {
        // Drops the records read before memory ran out, so that the caller is not left with part
        // of a file.
        list.clear();
        return OutOfMemory();
    }
}

ConvertStatus WriteStatementFile(const std::filesystem::path& ofxPath, const TransactionList& list,
                                 const ConvParam& param)
{
    try {
        // Declared before the sink and the writer, which borrow its file, so it is destroyed after
        // them. Each return before a successful commit() lets its destructor discard the temporary
        // file.
        AtomicFile output(ofxPath, list.sources());
        if (!output.open())
            return {ConvertError::CannotOpenOfx, 0, SystemReason(output.error())};
        FileSink sink(output.file());
        BufferedWriter writer(sink);
        WriteOfx(writer, list, param);
        // This has to come before commit(), which closes the file: what the writer still holds
        // would otherwise never reach it. A write that failed earlier, in the middle of
        // WriteOfx(), is also reported here.
        if (!writer.flush())
            return {ConvertError::CannotWriteOfx, 0, SystemReason(sink.error())};
        // A statement that may not be replaced (another program holds it) cannot be opened.
        if (!output.commit())
            return {output.placeRefused() ? ConvertError::CannotOpenOfx : ConvertError::CannotWriteOfx, 0,
                    SystemReason(output.error())};
        if (!output.folderSynced())
            return {ConvertError::None, 0,
                    Translate("its folder could not be synced: the statement may not survive a power cut")};
        return {};
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}

ConvertStatus WriteStatement(std::FILE* out, const TransactionList& list, const ConvParam& param)
{
    try {
        FileSink sink(out);
        BufferedWriter writer(sink);
        WriteOfx(writer, list, param);
        if (!writer.flush())
            return {ConvertError::CannotWriteOfx, 0, SystemReason(sink.error())};
        // The writer's flush only moved the bytes into the C library's own buffer; fflush() passes
        // them on, and a full disk may show up only now. The stream stays open for its owner.
        errno = 0;
        if (std::fflush(out) != 0)
            return {ConvertError::CannotWriteOfx, 0, SystemReason(CRuntimeError())};
        return {};
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}

// Lists at most `maxLines` warnings and sums up the rest in one line: with 5 in total and room for
// 3, three lines are followed by "and 2 more warnings". With `maxLines` 0, only the sum appears.
WarningsBox WarningsBoxFor(const StatementCheckResult& checks, const std::vector<std::string>& names,
                           std::size_t maxLines)
{
    WarningsBox box;
    // TRANSLATORS: the caption of the window's box of what the checks found.
    box.caption = Translate("Zumbrel: check the statement");
    box.text = Translate("The statement was written. Look at these before you import it:");
    box.text += '\n';
    std::size_t shown = 0;
    for (const StatementWarning& warning : checks.warnings) {
        if (shown == maxLines)
            break;
        // A warning whose input has no entry in `names` is shown with an empty name instead of
        // reading past the end.
        const std::string& name = warning.input < names.size() ? names[warning.input] : std::string();
        // TRANSLATORS: one line of the window's box: a file's name, a line number and a warning.
        box.text += FormatText(Translate("%s, line %s: %s"), name.c_str(), std::to_string(warning.line).c_str(),
                               warning.text.c_str());
        box.text += '\n';
        ++shown;
    }
    // Counted from total() and not from the length of the list, so warnings that were counted but
    // not listed are included.
    if (checks.total() > shown) {
        const std::size_t more = checks.total() - shown;
        box.text += FormatText(TranslatePlural("and %s more warning", "and %s more warnings", more),
                               std::to_string(more).c_str());
        box.text += '\n';
    }
    // Every path ends in a line feed, at least the one after the opening sentence, so there is
    // always one to remove.
    box.text.pop_back();
    return box;
}

void ConvertStatement(const std::vector<std::filesystem::path>& csvPaths, const std::filesystem::path& ofxPath,
                      const ConvParam& param, Host& host)
{
    ConvertStatus status;
    WarningsBox box;
    {
        // The output is touched only once every input was read in full, so a rejected file leaves the
        // last statement intact. The records are released before anything is shown or opened.
        try {
            std::vector<Download> downloads;
            // Stops at the first input that fails, whose status then skips the merge and the
            // write.
            for (const std::filesystem::path& csv : csvPaths) {
                downloads.push_back({Utf8FromPath(csv.filename()), TransactionList()});
                status = ReadStatementFile(csv, downloads.back().list);
                if (!status.ok())
                    break;
            }
            MergedStatement statement;
            if (status.ok())
                status = MergeDownloads(downloads, statement);
            if (status.ok()) {
                // The statement being replaced is read before the write begins, with an ordinary read.
                const std::optional<StatementEnd> earlier =
                    ReadEarlierStatement(ofxPath, statement.list.bank(), param);
                const StatementCheckResult checks = CheckStatement(statement, earlier);
                // Built before the write although its text says the statement was written: it is
                // shown only once the status has proved good. An empty text stands for no
                // warnings.
                if (checks.total() != 0)
                    box = WarningsBoxFor(checks, statement.names);
                status = WriteStatementFile(ofxPath, statement.list, param);
            }
        } catch (const std::bad_alloc&) {
            status = OutOfMemory();
        }
    }
    if (!status.ok()) {
        host.showError(kErrorCaption, std::string(MessageFor(status.error)));
        return;
    }
    if (!box.text.empty())
        host.showWarnings(box.caption, box.text);
    host.handOverStatement(ofxPath);
}
