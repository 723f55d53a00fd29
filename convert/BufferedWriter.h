#pragma once

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/SystemError.h"

// Where written bytes end up.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all of `data`; returns false on any failure.
    virtual bool write(const char* data, std::size_t size) = 0;
};

// Appends to a string in memory.
class StringSink : public ByteSink {
public:
    explicit StringSink(std::string& out) : m_out(out) {}
    bool write(const char* data, std::size_t size) override
    {
        m_out.append(data, size);
        return true;
    }

private:
    std::string& m_out;
};

// Writes to an open file. Does not own or close it. A failed write keeps the reason it failed with.
class FileSink : public ByteSink {
public:
    explicit FileSink(std::FILE* file) : m_file(file) {}
    bool write(const char* data, std::size_t size) override
    {
        errno = 0;
        if (std::fwrite(data, 1, size, m_file) == size)
            return true;
        m_error = CRuntimeError();
        return false;
    }
    const std::error_code& error() const { return m_error; }

private:
    std::FILE* m_file;
    std::error_code m_error;
};

// Collects output in a large block and hands it to a sink a block at a time. A failed write is
// remembered: later output is dropped and flush() reports it.
class BufferedWriter {
public:
    explicit BufferedWriter(ByteSink& sink, std::size_t capacity = std::size_t{1} << 20);

    void put(std::string_view text)
    {
        if (text.size() > static_cast<std::size_t>(m_limit - m_position))
            return putSlow(text);
        std::char_traits<char>::copy(m_position, text.data(), text.size());
        m_position += text.size();
    }
    void put(char c)
    {
        if (m_position == m_limit)
            drain();
        *m_position++ = c;
    }
    // The number as "%d" (or, with a width, "%<width>d" / "%0<width>d" for `fill` ' ' or '0') writes it.
    void putDecimal(std::int64_t value, int width = 0, char fill = ' ');

    // Text that `format(char* out)` writes at `out`, at most `size` bytes, returning its end: formatted
    // straight into what is collected, or, where this writer's buffer is smaller than `size`, into a
    // string of its own first.
    template <typename Format>
    void putFormatted(std::size_t size, Format format)
    {
        if (size > static_cast<std::size_t>(m_limit - m_position))
            drain();
        if (size <= static_cast<std::size_t>(m_limit - m_position)) {
            m_position = format(m_position);
            return;
        }
        std::string text(size, '\0');
        text.resize(static_cast<std::size_t>(format(text.data()) - text.data()));
        putSlow(text);
    }

    // Hands everything collected so far to the sink. Returns false if any write has failed.
    bool flush();
    bool failed() const { return m_failed; }

private:
    void putSlow(std::string_view text);
    void drain();

    ByteSink& m_sink;
    std::unique_ptr<char[]> m_buffer;
    char* m_position;
    char* m_limit;
    bool m_failed = false;
};

// "00" to "99", so that FormatDecimal writes a number's digits two at a time.
inline constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                      "8081828384858687888990919293949596979899";

inline constexpr std::uint64_t kPowersOfTen[] = {1,
                                                 10,
                                                 100,
                                                 1000,
                                                 10000,
                                                 100000,
                                                 1000000,
                                                 10000000,
                                                 100000000,
                                                 1000000000,
                                                 10000000000,
                                                 100000000000,
                                                 1000000000000,
                                                 10000000000000,
                                                 100000000000000,
                                                 1000000000000000,
                                                 10000000000000000,
                                                 100000000000000000,
                                                 1000000000000000000,
                                                 10000000000000000000u};

// The number of decimal digits of `value`: a guess from its bits, mended by one comparison.
inline int DecimalDigits(std::uint64_t value)
{
    const int guess = (std::bit_width(value | 1) * 1233) >> 12;
    return guess + (value >= kPowersOfTen[guess] ? 1 : 0) + (value == 0 ? 1 : 0);
}

// The eight decimal digits of `value` (less than 10^8, zeros leading) as text, the first digit in
// the lowest byte: split into fours, twos and ones in every lane at once.
inline std::uint64_t EightDigits(std::uint64_t value)
{
    const std::uint64_t high = value / 10000;
    std::uint64_t x = high | ((value - high * 10000) << 32);
    std::uint64_t q = ((x * 10486) >> 20) & 0x0000007F0000007F; // x / 100 in each half, exact below 10^4
    x = q | ((x - q * 100) << 16);
    q = ((x * 103) >> 10) & 0x000F000F000F000F; // x / 10 in each quarter, exact below 100
    x = q | ((x - q * 10) << 8);
    return x + 0x3030303030303030;
}

// Stores the eight bytes of `text` (the first in the lowest) at `out`.
inline void PutEightBytes(char* out, std::uint64_t text)
{
    if constexpr (std::endian::native == std::endian::big)
        text = __builtin_bswap64(text);
    std::memcpy(out, &text, 8);
}

// Formats `value` like printf's "%<width>d" (fill ' ') or "%0<width>d" (fill '0') into `out`, which
// must hold at least max(width, 20) + 8 bytes: the digits are written eight at a time, and the bytes
// after the returned end are left undefined.
inline char* FormatDecimal(char* out, std::int64_t value, int width = 0, char fill = ' ')
{
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const int room = width - (negative ? 1 : 0);
    int digits = 0;
    if (fill == '0' && room > 0 && room < 20 && magnitude < kPowersOfTen[room]) {
        // The zeros are the magnitude's own leading digits.
        if (negative)
            *out++ = '-';
        digits = room;
    } else {
        digits = DecimalDigits(magnitude);
        for (int padding = room - digits; padding > 0; --padding)
            *out++ = fill;
        if (negative)
            *out++ = '-';
    }
    char* const end = out + digits;
    if (digits <= 4) {
        // Up to four digits: pairs of the table, the first maybe a single digit.
        if (digits > 2) {
            std::memcpy(end - 2, kDigitPairs + magnitude % 100 * 2, 2);
            magnitude /= 100;
        }
        if (digits % 2 != 0)
            *out = static_cast<char>('0' + magnitude);
        else
            std::memcpy(out, kDigitPairs + magnitude * 2, 2);
        return end;
    }
    // Beyond eight digits, the last eights, written after the first part.
    std::uint64_t eights[3];
    int count = 0;
    for (; digits > 8; digits -= 8) {
        eights[count++] = magnitude % 100000000;
        magnitude /= 100000000;
    }
    PutEightBytes(out, EightDigits(magnitude) >> (8 * (8 - digits)));
    out += digits;
    while (count != 0) {
        PutEightBytes(out, EightDigits(eights[--count]));
        out += 8;
    }
    return end;
}
