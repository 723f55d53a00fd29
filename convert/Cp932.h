#pragma once

#include <string>
#include <string_view>

// Converts `text`, in code page 932 (Shift-JIS as Windows defines it, NEC and IBM extensions
// included), to UTF-8 and appends it to `out`. Every byte is accounted for: a byte or pair that is
// not a character, or a lead byte cut off by the end of the text, becomes U+FFFD and the rest still
// converts. Returns the number of such replacements.
std::size_t ToUtf8(std::string_view text, std::string& out);

// Convenience form returning the converted text.
std::string ToUtf8(std::string_view text);
