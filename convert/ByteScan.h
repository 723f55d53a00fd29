#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Looks at eight bytes at a time for particular byte values: most of a bank file is text between a
// few delimiters, and skipping it a word at a time is several times faster than byte by byte.
namespace bytescan {

inline std::uint64_t LoadWord(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The top bit of each byte is set exactly where that byte of `word` equals `value`.
inline std::uint64_t Match(std::uint64_t word, unsigned char value)
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t x = word ^ (0x0101010101010101ull * value);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The offset of the first matching byte in memory order; `mask` must not be 0.
inline std::size_t FirstMatch(std::uint64_t mask)
{
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
    else
        return static_cast<std::size_t>(std::countl_zero(mask)) / 8;
}

// The first byte in [p, end) equal to `value`, or `end`.
inline const char* Find(const char* p, const char* end, unsigned char value)
{
    for (; end - p >= 8; p += 8) {
        if (const std::uint64_t mask = Match(LoadWord(p), value))
            return p + FirstMatch(mask);
    }
    while (p != end && static_cast<unsigned char>(*p) != value)
        ++p;
    return p;
}

// The first byte in [p, end) equal to any of the three values, or `end`.
inline const char* FindAny(const char* p, const char* end, unsigned char a, unsigned char b, unsigned char c)
{
    for (; end - p >= 8; p += 8) {
        const std::uint64_t word = LoadWord(p);
        if (const std::uint64_t mask = Match(word, a) | Match(word, b) | Match(word, c))
            return p + FirstMatch(mask);
    }
    for (; p != end; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == a || byte == b || byte == c)
            return p;
    }
    return p;
}

} // namespace bytescan
