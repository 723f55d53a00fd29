#include "CsvFields.h"

#include <bit>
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

// The eight bytes at `p`, the first in the lowest; past the line's end, quotes (which are no digits).
std::uint64_t EightBytes(const char* p, const char* end)
{
    unsigned char bytes[8];
    if (end - p >= 8) {
        std::memcpy(bytes, p, 8);
    } else {
        std::memset(bytes, '"', 8);
        std::memcpy(bytes, p, static_cast<std::size_t>(end - p));
    }
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// How many of the eight bytes in `values` (each byte less '0', the first in the lowest) are digits
// before the first that is not. A byte above 9 gets its top bit set by the sum, and a byte beyond 0x7F
// has it already; carries only run upwards, past that first byte.
int LeadingDigits(std::uint64_t values)
{
    const std::uint64_t notDigits = (values | (values + 0x7676767676767676)) & 0x8080808080808080;
    return notDigits == 0 ? 8 : std::countr_zero(notDigits) >> 3;
}

// The value of the first `count` (1 to 8) digits in `values`: moved to the top, so that zeros lead,
// then joined in pairs, fours and eights.
std::uint64_t ValueOfDigits(std::uint64_t values, int count)
{
    std::uint64_t x = values << (64 - 8 * count);
    x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FF;
    x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFF;
    return (x * 10000 + (x >> 32)) & 0xFFFFFFFF;
}

constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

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
    std::uint32_t quoted = 0;
    std::uint32_t beyond = 0;
    std::uint32_t noDigit = 0;
    // Outside quotes only '"' and ',' mean anything; inside, only the closing '"'.
    while (p != end) {
        const char c = *p++;
        if (c == ',') {
            ++slot;
            continue;
        }
        if (c != '"')
            continue;
        const char* const start = p;
        const std::uint32_t bit = slot < FieldTable::kFieldCount ? 1u << slot : 0;
        if (numberMask & bit) {
            // The bank's usual number: plain digits up to the closing quote, read as they pass,
            // eight at a time.
            std::uint64_t magnitude = 0;
            int digits = 0;
            for (;;) {
                const std::uint64_t values = EightBytes(p, end) ^ 0x3030303030303030;
                const int count = LeadingDigits(values);
                if (count != 0) {
                    magnitude = magnitude * kPowersOfTen[count] + ValueOfDigits(values, count);
                    p += count;
                    digits += count;
                }
                if (count < 8 || digits >= 16)
                    break;
            }
            if (p != end && *p == '"') {
                fields.number[slot] = static_cast<std::int64_t>(magnitude); // 0 for an empty field
                beyond &= ~bit;
                noDigit &= ~bit;
            } else {
                const NumberField number = ReadRestOfNumber(start, p, end, magnitude, digits);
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
        if (p == end)
            break;
        ++p; // the closing quote
    }
    fields.quotedMask = quoted;
    fields.beyondMask = beyond;
    fields.noDigitMask = noDigit;
    fields.separators = slot;
}
