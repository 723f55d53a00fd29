#include "BufferedWriter.h"

#include <algorithm>
#include <cstring>

char* FormatDecimal(char* out, std::int64_t value, int width, char fill)
{
    // Built right to left in a scratch buffer, padding included, then copied once.
    char text[48];
    char* const end = text + sizeof text;
    char* first = end;
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    while (magnitude >= 100) {
        const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
        magnitude /= 100;
        *--first = kTwoDigits[pair + 1];
        *--first = kTwoDigits[pair];
    }
    if (magnitude >= 10) {
        *--first = kTwoDigits[magnitude * 2 + 1];
        *--first = kTwoDigits[magnitude * 2];
    } else {
        *--first = static_cast<char>('0' + magnitude);
    }

    const int digits = static_cast<int>(end - first);
    const int padding = std::max(0, width - digits - (negative ? 1 : 0));
    if (padding > static_cast<int>(first - text) - 1) {
        // A width beyond the scratch buffer: rare enough to pad directly.
        if (fill != '0') {
            std::memset(out, ' ', static_cast<std::size_t>(padding));
            out += padding;
        }
        if (negative)
            *out++ = '-';
        if (fill == '0') {
            std::memset(out, '0', static_cast<std::size_t>(padding));
            out += padding;
        }
        std::memcpy(out, first, static_cast<std::size_t>(digits));
        return out + digits;
    }
    if (fill == '0') {
        for (int i = 0; i < padding; ++i)
            *--first = '0';
        if (negative)
            *--first = '-';
    } else {
        if (negative)
            *--first = '-';
        for (int i = 0; i < padding; ++i)
            *--first = ' ';
    }
    std::memcpy(out, first, static_cast<std::size_t>(end - first));
    return out + (end - first);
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
