/*
 * Collects output in one block and hands it to the sink when room runs short or flush() is called;
 * nothing is flushed on destruction, so a caller must end with flush().
 */
#include "BufferedWriter.h"

#include <algorithm>
#include <cstring>

// The floor of 64 keeps a capacity of 0 from leaving put(char) no byte to write to.
BufferedWriter::BufferedWriter(ByteSink& sink, std::size_t capacity)
    : m_sink(sink), m_buffer(new char[std::max<std::size_t>(capacity, 64)]), m_position(m_buffer.get()),
      m_limit(m_buffer.get() + std::max<std::size_t>(capacity, 64))
{
}

void BufferedWriter::putDecimal(std::int64_t value, int width, char fill)
{
    // FormatDecimal's room: the widest number, and eight bytes it may write beyond.
    putFormatted(static_cast<std::size_t>(std::max(width, 20) + 8),
                 [&](char* out) { return FormatDecimal(out, value, width, fill); });
}

void BufferedWriter::putSlow(std::string_view text)
{
    // With 60 of 64 bytes taken, a text of 100 goes in as 4, 64 and 32.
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
    // Emptied after a failure too, so that later output still finds room.
    m_position = m_buffer.get();
}

bool BufferedWriter::flush()
{
    drain();
    return !m_failed;
}
