#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The quoted fields of one line, and the numbers of those a layout reads as numbers. Only the first
// kFieldCount fields are kept; later ones are counted.
struct FieldTable {
    static constexpr std::size_t kFieldCount = 32; // the most columns a bank's layout may have: a bit each
    std::array<std::string_view, kFieldCount> text{}; // meaningful only where quoted()
    std::array<std::int64_t, kFieldCount> number{};   // a number field's value, where it fits
    std::uint32_t quotedMask = 0;                     // bit i: field i was opened by a quote
    std::uint32_t beyondMask = 0;                     // bit i: number field i does not fit 64 bits
    std::uint32_t noDigitMask = 0;                    // bit i: number field i holds text but no digit
    std::size_t separators = 0;                       // commas outside quotes
    bool endsInQuotes = false;                        // the line ended inside a field: no closing quote

    bool quoted(std::size_t field) const { return (quotedMask >> field) & 1u; }
    bool fits(std::size_t field) const { return !((beyondMask >> field) & 1u); }
    bool noDigit(std::size_t field) const { return (noDigitMask >> field) & 1u; }
};

// Splits a line into its quoted fields in one walk, reading the number of each field that
// `numberMask` marks (bit i: field i) as the walk passes it. A field's text is the bytes between its
// opening quote and the next quote (or the line's end); a field opened twice keeps only its later
// text. Commas outside quotes separate fields; bytes outside quotes are otherwise ignored. Neither '"'
// nor ',' can be the second byte of a Shift-JIS character, so looking for them without decoding is
// safe. Whether the line ended inside a field, before its closing quote, is told in the same walk.
//
// A number is read the way the bank's numbers are written: leading white space (space and the
// control bytes 0x09-0x0D) is skipped, one optional sign is taken, then the digits that follow at
// once, up to the first byte that is neither a digit nor a comma standing between two digits
// ("1,234" is 1234). No digits at all reads as 0 (and the field is marked in noDigitMask when it
// holds anything but white space, a digit anywhere in it aside), and text after the number is
// ignored. A number beyond a signed 64-bit integer is marked in beyondMask.
void SplitLine(std::string_view line, std::uint32_t numberMask, FieldTable& fields);
