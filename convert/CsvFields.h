#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The quoted fields of one line. Only the first kFieldCount fields are kept; later ones are counted.
struct FieldTable {
    static constexpr std::size_t kFieldCount = 11;
    std::array<std::string_view, kFieldCount> text{}; // meaningful only where quoted()
    std::uint32_t quotedMask = 0;                     // bit i: field i was opened by a quote
    std::size_t separators = 0;                       // commas outside quotes
    bool hasNul = false;                              // the line holds a NUL byte

    bool quoted(std::size_t field) const { return (quotedMask >> field) & 1u; }
};

// Splits a line into its quoted fields. A field's text is the bytes between its opening quote and
// the next quote (or the line's end); a field opened twice keeps only its later text. Commas outside
// quotes separate fields; bytes outside quotes are otherwise ignored. Neither '"' nor ',' can be the
// second byte of a Shift-JIS character, so looking for them without decoding is safe.
void SplitLine(std::string_view line, FieldTable& fields);
