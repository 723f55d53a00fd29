#pragma once

#include <cstdint>
#include <string_view>

namespace decimal_detail {
bool ParseGeneral(std::string_view text, std::int64_t& value);
}

// Reads the decimal value of a field the way the bank's numbers are written: leading white space
// (space and the control bytes 0x09-0x0D) is skipped, one optional sign is taken, then the digits
// that follow at once, up to the first byte that is neither a digit nor a comma standing between two
// digits ("1,234" is 1234). No digits at all reads as 0, and text after the number is ignored.
// Returns false, leaving `value` alone, when the number does not fit a signed 64-bit integer.
inline bool ParseDecimal(std::string_view text, std::int64_t& value)
{
    // Nearly every field is a short run of plain digits; anything else takes the general path.
    if (text.empty() || text.size() > 18)
        return decimal_detail::ParseGeneral(text, value);
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
        if (digit > 9)
            return decimal_detail::ParseGeneral(text, value);
        magnitude = magnitude * 10 + digit;
    }
    value = static_cast<std::int64_t>(magnitude);
    return true;
}

// Whether `text` holds something other than white space, but no digit: a number that reads as 0
// without saying so.
bool HoldsNoDigit(std::string_view text);
