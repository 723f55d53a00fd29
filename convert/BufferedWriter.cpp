#include "BufferedWriter.h"

#include <algorithm>
#include <cstring>

namespace {

int CountDigits(std::uint64_t value)
{
    int digits = 1;
    for (; value >= 100; value /= 100)
        digits += 2;
    return digits + (value >= 10 ? 1 : 0);
}

} // namespace

char* FormatDecimal(char* out, std::int64_t value, int width, char fill)
{
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const int digits = CountDigits(magnitude);
    const int padding = std::max(0, width - digits - (negative ? 1 : 0));

    if (fill == '0') {
        if (negative)
            *out++ = '-';
        for (int i = 0; i < padding; ++i)
            *out++ = '0';
    } else {
        for (int i = 0; i < padding; ++i)
            *out++ = ' ';
        if (negative)
            *out++ = '-';
    }
    // The digits go in right to left, two at a time.
    char* const end = out + digits;
    char* p = end;
    for (; magnitude >= 100; magnitude /= 100) {
        const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
        *--p = kTwoDigits[pair + 1];
        *--p = kTwoDigits[pair];
    }
    if (magnitude >= 10) {
        *--p = kTwoDigits[magnitude * 2 + 1];
        *--p = kTwoDigits[magnitude * 2];
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
    return end;
}

BufferedWriter::BufferedWriter(ByteSink& sink, std::size_t capacity)
    : m_sink(sink), m_buffer(new char[std::max<std::size_t>(capacity, 64)]), m_position(m_buffer.get()),
      m_limit(m_buffer.get() + std::max<std::size_t>(capacity, 64))
{
}

void BufferedWriter::putDecimal(std::int64_t value, int width, char fill)
{
    if (m_limit - m_position < std::max(width, 20))
        drain();
    if (m_limit - m_position < std::max(width, 20)) {
        std::string wide(static_cast<std::size_t>(std::max(width, 20)), '\0');
        wide.resize(static_cast<std::size_t>(FormatDecimal(wide.data(), value, width, fill) - wide.data()));
        return putSlow(wide);
    }
    m_position = FormatDecimal(m_position, value, width, fill);
}

void BufferedWriter::putSlow(std::string_view text)
{
    while (!text.empty()) {
        if (m_position == m_limit)
            drain();
        const std::size_t room = std::min(text.size(), static_cast<std::size_t>(m_limit - m_position));
        std::memcpy(m_position, text.data(), room);
        m_position += room;
        text.remove_prefix(room);
    }
}

void BufferedWriter::drain()
{
    const std::size_t size = static_cast<std::size_t>(m_position - m_buffer.get());
    if (!m_failed && size != 0 && !m_sink.write(m_buffer.get(), size))
        m_failed = true;
    m_position = m_buffer.get();
}

bool BufferedWriter::flush()
{
    drain();
    return !m_failed;
}
