#include "ConvertStatement.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "AtomicFile.h"
#include "BufferedWriter.h"
#include "ByteSource.h"
#include "FormatText.h"
#include "Host.h"
#include "OfxWriter.h"
#include "StatementReader.h"
#include "TransactionList.h"
#include "Utf8Path.h"
#include "platform/Catalogue.h"
#include "platform/FileSystem.h"
#include "platform/OpenFile.h"
#include "platform/SystemError.h"

namespace {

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

ConvertStatus ReadStatement(std::FILE* in, TransactionList& list)
{
    try {
        FileSource source(in);
        ConvertStatus status = Read(source, list);
        if (status.ok() && list.empty())
            status = {ConvertError::NoTransactions, 0, Translate("the file holds no transaction")};
        if (const std::optional<FileIdentity> file = filesystem_ops::IdentityOf(in); status.ok() && file)
            list.addSource(*file);
        return status;
    } catch (const std::bad_alloc&) {
        list.clear();
        return OutOfMemory();
    }
}

ConvertStatus WriteStatementFile(const std::filesystem::path& ofxPath, const TransactionList& list,
                                 const ConvParam& param)
{
    try {
        AtomicFile output(ofxPath, list.sources());
        if (!output.open())
            return {ConvertError::CannotOpenOfx, 0, SystemReason(output.error())};
        FileSink sink(output.file());
        BufferedWriter writer(sink);
        WriteOfx(writer, list, param);
        if (!writer.flush())
            return {ConvertError::CannotWriteOfx, 0, SystemReason(sink.error())};
        if (!output.commit())
            return {ConvertError::CannotWriteOfx, 0, SystemReason(output.error())};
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
        errno = 0;
        if (std::fflush(out) != 0)
            return {ConvertError::CannotWriteOfx, 0, SystemReason(CRuntimeError())};
        return {};
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}

void ConvertStatement(const std::filesystem::path& csvPath, const std::filesystem::path& ofxPath,
                      const ConvParam& param, Host& host)
{
    ConvertStatus status;
    {
        // The output is touched only once the input was read in full, so a rejected file leaves the
        // last statement intact. The records are released before anything is shown or opened.
        TransactionList list;
        status = ReadStatementFile(csvPath, list);
        if (status.ok())
            status = WriteStatementFile(ofxPath, list, param);
    }
    if (!status.ok()) {
        host.showError(kErrorCaption, std::string(MessageFor(status.error)));
        return;
    }
    host.handOverStatement(ofxPath);
}
