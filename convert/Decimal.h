#pragma once

#include <cstdint>
#include <string_view>

// Reads the decimal value of a field the way the bank's numbers are written: leading white space
// (space and the control bytes 0x09-0x0D) is skipped, one optional sign is taken, then the digits
// that follow at once, up to the first byte that is neither a digit nor a comma standing between two
// digits ("1,234" is 1234). No digits at all reads as 0, and text after the number is ignored.
// Returns false, leaving `value` alone, when the number does not fit a signed 64-bit integer.
bool ParseDecimal(std::string_view text, std::int64_t& value);
