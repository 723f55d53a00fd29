#include "CsvFields.h"

#include <cstring>

namespace {

bool IsDigit(char c)
{
    return static_cast<unsigned char>(c) - unsigned{'0'} <= 9;
}
bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// 18 decimal digits always fit; only longer numbers need the overflow check.
constexpr int kDigitsThatAlwaysFit = 18;

// The end of the field whose text starts at `p`: its closing quote, or the line's end.
const char* FieldEnd(const char* p, const char* end)
{
    const void* quote = p != end ? std::memchr(p, '"', static_cast<std::size_t>(end - p)) : nullptr;
    return quote != nullptr ? static_cast<const char*>(quote) : end;
}

struct NumberField {
    const char* end;      // the closing quote, or the line's end
    std::int64_t value;   // where it fits
    bool fits;
    bool noDigit;
};

// Reads the number of the field whose text starts at `start`, continuing from `p`, where the plain
// digits before it (`digits` of them, their value `magnitude`) stopped: the rare forms go on from
// there without going back over a byte, the start of the field aside when it held no digit.
NumberField ReadRestOfNumber(const char* start, const char* p, const char* end, std::uint64_t magnitude, int digits)
{
    bool negative = false;
    if (digits == 0) {
        while (p != end && IsSpace(*p))
            ++p;
        if (p != end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
    }
    // The magnitude may reach 2^63 for the most negative value.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    bool fits = true;
    while (p != end) {
        if (IsDigit(*p)) {
            const unsigned digit = static_cast<unsigned>(*p - '0');
            if (++digits > kDigitsThatAlwaysFit && magnitude > (limit - digit) / 10)
                fits = false;
            else
                magnitude = magnitude * 10 + digit;
            ++p;
        } else if (*p == ',' && digits > 0 && p + 1 != end && IsDigit(p[1])) {
            ++p; // a digit separator: the byte before it is a digit too
        } else {
            break;
        }
    }
    NumberField field;
    field.value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    field.fits = fits;
    if (p == end || *p != '"')
        p = FieldEnd(p, end);
    field.end = p;
    field.noDigit = false;
    if (digits == 0) {
        // Nothing read as a number: the field says so when it holds text, and no digit after it.
        bool text = false;
        bool digit = false;
        for (const char* q = start; q != p; ++q) {
            digit = digit || IsDigit(*q);
            text = text || !IsSpace(*q);
        }
        field.noDigit = text && !digit;
    }
    return field;
}

} // namespace

void SplitLine(std::string_view line, std::uint32_t numberMask, FieldTable& fields)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    std::size_t slot = 0;
    std::uint32_t bit = 1; // the slot's, 0 past the fields kept
    std::uint32_t quoted = 0;
    std::uint32_t beyond = 0;
    std::uint32_t noDigit = 0;
    bool endsInQuotes = false;
    for (;;) {
        // Outside quotes only '"' and ',' mean anything.
        while (p != end && *p != '"') {
            if (*p == ',') {
                ++slot;
                bit <<= 1;
            }
            ++p;
        }
        if (p == end)
            break;
        ++p; // the opening quote
        // Inside, only the closing '"'. The fields follow one another as the bank writes them,
        // "a","b": then the next one opens at once.
        for (;;) {
            const char* const start = p;
            if (numberMask & bit) {
                // The bank's usual number: plain digits up to the closing quote, read as they pass.
                std::uint64_t magnitude = 0;
                const char* const stop = end - p > kDigitsThatAlwaysFit ? p + kDigitsThatAlwaysFit : end;
                for (unsigned digit; p != stop && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
                    magnitude = magnitude * 10 + digit;
                if (p != end && *p == '"') {
                    fields.number[slot] = static_cast<std::int64_t>(magnitude); // 0 for an empty field
                    beyond &= ~bit;
                    noDigit &= ~bit;
                } else {
                    const NumberField number =
                        ReadRestOfNumber(start, p, end, magnitude, static_cast<int>(p - start));
                    p = number.end;
                    if (number.fits) {
                        fields.number[slot] = number.value;
                        beyond &= ~bit;
                    } else {
                        beyond |= bit;
                    }
                    noDigit = number.noDigit ? noDigit | bit : noDigit & ~bit;
                }
            } else {
                p = FieldEnd(p, end);
            }
            if (bit != 0) {
                quoted |= bit;
                fields.text[slot] = {start, static_cast<std::size_t>(p - start)};
            }
            if (end - p < 3 || p[1] != ',' || p[2] != '"')
                break;
            p += 3; // the closing quote, the comma and the next opening quote
            ++slot;
            bit <<= 1;
        }
        if (p == end) {
            endsInQuotes = true; // the field ran to the line's end
            break;
        }
        ++p; // the closing quote
    }
    fields.quotedMask = quoted;
    fields.beyondMask = beyond;
    fields.noDigitMask = noDigit;
    fields.separators = slot;
    fields.endsInQuotes = endsInQuotes;
}
