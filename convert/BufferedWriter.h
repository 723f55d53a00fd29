#pragma once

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

// Formats `value` like printf's "%<width>d" (fill ' ') or "%0<width>d" (fill '0') into `out`, which
// must hold at least max(width, 20) bytes. Returns the end of the text.
inline char* FormatDecimal(char* out, std::int64_t value, int width = 0, char fill = ' ')
{
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    int digits = 1;
    std::uint64_t rest = magnitude;
    for (; rest >= 100; rest /= 100)
        digits += 2;
    if (rest >= 10)
        ++digits;
    if (fill == '0' && negative)
        *out++ = '-'; // the sign goes before the zeros
    for (int padding = width - digits - (negative ? 1 : 0); padding > 0; --padding)
        *out++ = fill;
    if (fill != '0' && negative)
        *out++ = '-';
    char* const end = out + digits;
    char* p = end;
    for (; magnitude >= 100; magnitude /= 100) {
        p -= 2;
        std::memcpy(p, kDigitPairs + magnitude % 100 * 2, 2);
    }
    if (magnitude >= 10)
        std::memcpy(p - 2, kDigitPairs + magnitude * 2, 2);
    else
        p[-1] = static_cast<char>('0' + magnitude);
    return end;
}
