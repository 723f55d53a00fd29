#include "StatementReader.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "BankLayout.h"
#include "Cp932.h"
#include "CsvFields.h"
#include "FormatText.h"
#include "JNBTransaction.h"
#include "TransactionList.h"
#include "platform/Catalogue.h"

namespace {

ConvertStatus BadFormat(std::size_t line, std::string reason)
{
    return {ConvertError::BadFormat, line, std::move(reason)};
}

// Turns every non-empty line after the header into a record by `layout`.
ConvertStatus ReadRecords(TextModeReader& lines, const ByteSource& input, const BankLayout& layout,
                          TransactionList& list)
{
    Descriptions descriptions(list.names());
    const std::uint32_t numberMask = layout.NumberMask();
    FieldTable fields;
    Transaction record;
    std::string reason;
    std::string_view line;
    while (lines.nextLine(line)) {
        if (line.empty())
            continue;
        const std::size_t number = lines.lineNumber();
        // A Ctrl-Z that cuts the line short explains a fault at its end: fields missing, or a last
        // field cut off. A fault before the cut was there without it.
        bool cutExplains = false;
        std::size_t field = 0;
        if (lines.lineHasNul()) {
            reason = Translate("the line holds a NUL byte");
        } else {
            SplitLine(line, numberMask, fields);
            const bool parsed = layout.ParseFields(fields, number, record, descriptions, reason, field);
            // The bank closes every field's quotes: a file that ends inside one was cut short, and its
            // last field, a balance say, holds only what came before the cut.
            const bool cutInField = fields.endsInQuotes && number == lines.lineEndedByInput();
            if (cutInField && (parsed || field >= fields.separators)) {
                reason = Translate("the line ends inside a quoted field");
                cutExplains = true;
            } else if (parsed) {
                if (list.add(record, number))
                    continue;
                reason = Translate("the description is too long");
            } else {
                cutExplains = field >= fields.separators;
            }
        }
        if (cutExplains && number == lines.lineCutByCtrlZ())
            // TRANSLATORS: %s is what is wrong with the line, which the Ctrl-Z byte explains.
            reason = FormatText(Translate("%s, as a Ctrl-Z byte cuts the line short"), reason.c_str());
        return BadFormat(number, std::move(reason));
    }
    // The lines before the failed read were whole; the one it stopped in is the next.
    if (lines.failed())
        return {ConvertError::CannotOpenCsv, lines.lineNumber() + 1, SystemReason(input.error())};
    return {};
}

} // namespace

std::span<const BankLayout* const> KnownLayouts()
{
    // A bank's second layout is one more entry here.
    static const JNBTransaction jnb;
    static const BankLayout* const layouts[] = {&jnb};
    return layouts;
}

ConvertStatus Read(ByteSource& input, TransactionList& list, std::size_t blockSize)
{
    return Read(input, list, KnownLayouts(), blockSize);
}

ConvertStatus Read(ByteSource& input, TransactionList& list, std::span<const BankLayout* const> layouts,
                   std::size_t blockSize)
{
    list.clear();
    std::vector<std::string> headers;
    std::size_t longest = 0;
    for (const BankLayout* layout : layouts) {
        headers.push_back(layout->Header());
        longest = std::max(longest, headers.back().size());
    }

    // Only as much of the first line is read as the headers need, so that a file that is no bank's is
    // refused after its first block even when it has no line feed at all.
    TextModeReader lines(input, blockSize);
    std::string start;
    if (!lines.lineStart(longest, start)) {
        if (lines.failed())
            return {ConvertError::CannotOpenCsv, 0, SystemReason(input.error())};
        return BadFormat(1, Translate("the file is empty"));
    }
    const auto chosen = std::find_if(headers.begin(), headers.end(),
                                     [&](const std::string& header) { return start.starts_with(header); });
    if (chosen == headers.end())
        return BadFormat(1, Translate("the first line is not the bank's header"));
    const BankLayout& layout = *layouts[static_cast<std::size_t>(chosen - headers.begin())];
    list.setBank(layout.Terms());

    if (const auto size = input.sizeHint()) {
        // Reserved address space costs no memory until something is stored in it, and spares the
        // list the copies of growing. A name takes at most three bytes for each byte of the file.
        try {
            list.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
                             *size / layout.ShortestLine() + 1, std::numeric_limits<std::size_t>::max() / 64)),
                         static_cast<std::size_t>(std::min<std::uint64_t>(
                             Utf8Capacity(*size), std::numeric_limits<std::size_t>::max() / 4)));
        } catch (const std::exception&) {
            // Only an optimisation: grow as we go.
        }
    }
    return ReadRecords(lines, input, layout, list);
}
