#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a conversion wrote and what it met besides characters.
struct Utf8Written {
    char* end = nullptr;        // the end of the UTF-8 text
    const char* stop = nullptr; // WriteUtf8Field: the byte the text ended at
    std::size_t replaced = 0;   // bytes and pairs that became U+FFFD
};

// The room WriteUtf8 needs for `size` bytes of code page 932: three bytes of UTF-8 at most for each
// byte, and one byte beyond, since characters are stored four bytes at a time.
constexpr std::size_t Utf8Capacity(std::size_t size)
{
    return size * 3 + 1;
}

// Converts `text`, in code page 932 (Shift-JIS as Windows defines it, NEC and IBM extensions
// included), to UTF-8 at `out`, which must have Utf8Capacity(text.size()) bytes of room; the bytes
// beyond the returned end are left undefined. Every byte is accounted for: a byte or pair that is not
// a character, or a lead byte cut off by the end of the text, becomes U+FFFD and the rest still
// converts.
Utf8Written WriteUtf8(std::string_view text, char* out);

// Converts the text at `text` up to its first '"' or control byte (0x00-0x1F), which is where a
// quoted field of a line ends: neither byte ever stands inside a character. `text` must hold such a
// byte, and `out` must have Utf8Capacity(n) bytes of room for the n bytes before it.
Utf8Written WriteUtf8Field(const char* text, char* out);

// The same as WriteUtf8, appended to `out`. Returns the number of replacements.
std::size_t ToUtf8(std::string_view text, std::string& out);

// Convenience form returning the converted text.
std::string ToUtf8(std::string_view text);
