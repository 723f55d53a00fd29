// The readers of single fields, each against a slow reference written here from the rule it follows:
// the code page 932 conversion (against glibc's own converter) and the one walk over a line that
// splits it into quoted fields and reads the numbers of those that hold numbers.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "Cp932.h"
#include "CsvFields.h"
#include "FuzzChecks.h"
#include "ReferenceConversion.h"

using fuzzchecks::Fail;
using fuzzchecks::IsValidUtf8;
using fuzzchecks::Require;

namespace {

// glibc's conversion of the whole text at once, or nothing when it stops at any byte.
std::optional<std::string> IconvCp932(std::string_view text)
{
    static const iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        Fail("iconv cannot convert from CP932");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in(text);
    std::string out(text.size() * 4 + 16, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}

void CheckCp932(std::string_view text)
{
    // ToUtf8 appends: what was there before must stay.
    constexpr std::string_view kBefore = "before:";
    std::string out(kBefore);
    const std::size_t replaced = ToUtf8(text, out);
    Require(out.starts_with(kBefore), "ToUtf8 changes what was in its output before");
    const std::string_view converted = std::string_view(out).substr(kBefore.size());
    Require(IsValidUtf8(converted), "ToUtf8 writes invalid UTF-8");

    const std::optional<std::string> reference = IconvCp932(text);
    if (reference) {
        Require(replaced == 0, "ToUtf8 replaces bytes that iconv converts");
        Require(converted == *reference, "ToUtf8 and iconv convert the same text differently");
    }
    if (replaced == 0) {
        Require(reference.has_value(), "ToUtf8 converts without replacement a text iconv refuses");
        Require(converted == *reference, "ToUtf8 without replacement differs from iconv");
    }
}

// The fields of one line by the plainest walk: outside quotes a comma separates fields and a quote
// opens one; inside, the next quote closes it. A field opened again keeps only its later text.
struct ReferenceFields {
    std::size_t separators = 0;
    std::uint32_t quotedMask = 0;
    bool endsInQuotes = false;
    std::string_view text[FieldTable::kFieldCount];
};

ReferenceFields SplitByReference(std::string_view line)
{
    ReferenceFields fields;
    std::size_t slot = 0;
    bool inQuotes = false;
    std::size_t opened = 0;
    auto closeField = [&](std::size_t end) {
        if (slot < FieldTable::kFieldCount) {
            fields.quotedMask |= 1u << slot;
            fields.text[slot] = line.substr(opened, end - opened);
        }
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (inQuotes) {
            if (line[i] == '"') {
                closeField(i);
                inQuotes = false;
            }
        } else if (line[i] == ',') {
            ++slot;
        } else if (line[i] == '"') {
            inQuotes = true;
            opened = i + 1;
        }
    }
    if (inQuotes)
        closeField(line.size());
    fields.separators = slot;
    fields.endsInQuotes = inQuotes;
    return fields;
}

// Whether a number field holds text but no digit at all.
bool HoldsNoDigit(std::string_view text)
{
    bool textSeen = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            return false;
        textSeen = textSeen || !(c == ' ' || (c >= '\t' && c <= '\r'));
    }
    return textSeen;
}

void CheckSplitLine(std::string_view line)
{
    // Kept from one input to the next, as the reader keeps it from one line to the next. The fields
    // read as numbers vary with the input, so that every field is read both ways.
    static FieldTable fields;
    const std::uint32_t numberMask = line.empty() ? 0x5555 : 0x5555u << (static_cast<unsigned char>(line[0]) & 1);
    SplitLine(line, numberMask, fields);
    const ReferenceFields expected = SplitByReference(line);
    Require(fields.separators == expected.separators, "SplitLine counts commas outside quotes differently");
    Require(fields.quotedMask == expected.quotedMask, "SplitLine marks different fields as quoted");
    Require(fields.endsInQuotes == expected.endsInQuotes, "SplitLine tells differently whether the line ends in quotes");
    for (std::size_t i = 0; i < FieldTable::kFieldCount; ++i) {
        if (!fields.quoted(i))
            continue;
        Require(fields.text[i] == expected.text[i], "SplitLine gives a quoted field different text");
        if (!((numberMask >> i) & 1u))
            continue;
        const std::optional<std::int64_t> number = reference::Number(expected.text[i]);
        Require(fields.fits(i) == number.has_value(), "SplitLine tells a number that fits 64 bits differently");
        if (number)
            Require(fields.number[i] == *number, "SplitLine reads a different number");
        Require(fields.noDigit(i) == (number == 0 && HoldsNoDigit(expected.text[i])),
                "SplitLine tells a field without digits differently");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckCp932(bytes);
    CheckSplitLine(bytes);
    return 0;
}
