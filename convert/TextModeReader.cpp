#include "TextModeReader.h"

#include <algorithm>
#include <cstring>

TextModeReader::TextModeReader(ByteSource& source, std::size_t blockSize) : m_source(source), m_blockSize(blockSize)
{
    // A small file needs no more than its own size (plus one byte to see its end in one read).
    if (const auto size = source.sizeHint(); size && *size < m_blockSize)
        m_blockSize = std::max<std::size_t>(static_cast<std::size_t>(*size) + 1, 4096);
}

bool TextModeReader::lineStart(std::size_t length, std::string& start)
{
    start.clear();
    bool any = false; // the line has a byte, if only a carriage return
    for (;;) {
        const char* const begin = m_buffer.get() + m_begin;
        const char* const end = m_buffer.get() + m_end;
        const char* p = begin;
        for (; p != end && start.size() < length; ++p) {
            if (*p == '\n') {
                m_begin += static_cast<std::size_t>(p + 1 - begin);
                ++m_lineNumber;
                return true;
            }
            if (*p != '\r')
                start += *p;
        }
        // The bytes looked at are consumed, so a line of carriage returns costs no memory either.
        any = any || p != begin;
        m_begin += static_cast<std::size_t>(p - begin);
        if (start.size() == length) {
            ++m_lineNumber;
            m_lineOpen = true;
            return true;
        }
        if (m_sourceDone) {
            if (!any || m_failed)
                return false;
            ++m_lineNumber;
            return true;
        }
        fill();
    }
}

// Passes over what lineStart() left of its line without keeping it.
void TextModeReader::skipRestOfLine()
{
    while (m_lineOpen) {
        const std::size_t available = m_end - m_begin;
        const char* const start = m_buffer.get() + m_begin;
        if (const void* lf = available != 0 ? std::memchr(start, '\n', available) : nullptr) {
            m_begin += static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
            m_lineOpen = false;
        } else if (m_sourceDone) {
            m_begin = m_end;
            m_lineOpen = false;
        } else {
            m_begin = m_end;
            fill();
        }
    }
}

bool TextModeReader::nextLine(std::string_view& line)
{
    skipRestOfLine();
    m_lineHasNul = false;
    if (m_nul < m_begin)
        findNul(m_begin);
    std::size_t searched = 0; // bytes after m_begin known to hold no line feed
    for (;;) {
        const char* start = m_buffer.get() + m_begin;
        const std::size_t available = m_end - m_begin;
        const void* lf = available != searched ? std::memchr(start + searched, '\n', available - searched) : nullptr;
        if (lf != nullptr) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
            m_lineHasNul = m_nul < m_begin + length;
            line = takeLine(length, 1);
            return true;
        }
        searched = available;
        if (m_sourceDone) {
            if (available == 0 || m_failed)
                return false;
            m_lineHasNul = m_nul != kNoNul;
            line = takeLine(available, 0);
            m_lineCutByCtrlZ = m_ctrlZ ? m_lineNumber : 0;
            m_lineEndedByInput = m_lineNumber;
            return true;
        }
        if (m_nul != kNoNul) {
            // Met a NUL: the line is refused anyway, and need not be held whole.
            m_lineHasNul = true;
            line = takeLine(available, 0);
            m_lineOpen = true;
            return true;
        }
        fill();
    }
}

// Finds the first NUL at or after `from` in the bytes read.
void TextModeReader::findNul(std::size_t from)
{
    const void* nul = from < m_end ? std::memchr(m_buffer.get() + from, '\0', m_end - from) : nullptr;
    m_nul = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - m_buffer.get()) : kNoNul;
}

std::string_view TextModeReader::takeLine(std::size_t length, std::size_t terminatorLength)
{
    char* start = m_buffer.get() + m_begin;
    m_begin += length + terminatorLength;
    ++m_lineNumber;

    // Drop carriage returns in place. The usual case is a single one at the end.
    char* cr = length != 0 ? static_cast<char*>(std::memchr(start, '\r', length)) : nullptr;
    if (cr == nullptr)
        return {start, length};
    if (cr == start + length - 1)
        return {start, length - 1};
    char* out = cr;
    for (const char* in = cr; in != start + length; ++in) {
        if (*in != '\r')
            *out++ = *in;
    }
    return {start, static_cast<std::size_t>(out - start)};
}

// Reads the next block after the bytes not yet given, or notes the end of the source.
void TextModeReader::fill()
{
    if (m_begin != 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_capacity - m_end < m_blockSize) {
        // Grows only for a line longer than a block; doubling keeps a huge line linear.
        const std::size_t capacity = std::max(m_capacity * 2, m_end + m_blockSize);
        std::unique_ptr<char[]> larger(new char[capacity]);
        if (m_end != 0)
            std::memcpy(larger.get(), m_buffer.get(), m_end);
        m_buffer = std::move(larger);
        m_capacity = capacity;
    }
    readBlock();
    // Each block is looked through for a NUL as it comes, with what was left of the line before it.
    findNul(0);
}

void TextModeReader::readBlock()
{
    const std::ptrdiff_t count = m_source.read(m_buffer.get() + m_end, m_blockSize);
    if (count <= 0) {
        m_failed = count < 0;
        m_sourceDone = true;
        return;
    }
    const char* block = m_buffer.get() + m_end;
    if (const void* ctrlZ = std::memchr(block, 0x1A, static_cast<std::size_t>(count))) {
        m_end += static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - block);
        m_ctrlZ = true;
        m_sourceDone = true;
    } else {
        m_end += static_cast<std::size_t>(count);
    }
}
