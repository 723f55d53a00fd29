#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "ByteSource.h"

// Splits a byte source into lines the way a text-mode read sees them on any platform: every
// carriage return (0x0D) is dropped wherever it stands, and the first Ctrl-Z (0x1A) ends the input.
// Lines end at a line feed, which is not part of the line; a last line without one still counts.
// Lines may be of any length; a line is held whole in memory, unless it holds a NUL byte, which no
// text has: such a line is given as soon as its NUL is read, marked (lineHasNul()), and the rest of
// it is passed over, so that no stream of zero bytes fills the memory.
class TextModeReader {
public:
    static constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 20;

    // Reads `blockSize` bytes at a time, or less for a source known to be smaller.
    explicit TextModeReader(ByteSource& source, std::size_t blockSize = kDefaultBlockSize);

    // Gives the beginning of the next line, at most `length` bytes with its carriage returns
    // dropped, and reads no further into the line than that needs, so that a file with no line feed
    // can be judged by its first bytes. Returns false at the end of the input or on a read error. The
    // rest of the line is passed over, block by block, by the next call of nextLine(), which gives the
    // line after it.
    bool lineStart(std::size_t length, std::string& start);

    // Gives the next line. Returns false at the end of the input or on a read error. The line stays
    // valid until the next call.
    bool nextLine(std::string_view& line);

    // The line last given holds a NUL byte; it may then be given only up to the block the NUL was in.
    bool lineHasNul() const { return m_lineHasNul; }

    // 1-based number of the line last given.
    std::size_t lineNumber() const { return m_lineNumber; }
    // The source reported a read error; the lines before it were given.
    bool failed() const { return m_failed; }
    // The number of the last line when a Ctrl-Z rather than a line feed or the end of the file ended
    // it; 0 otherwise.
    std::size_t lineCutByCtrlZ() const { return m_lineCutByCtrlZ; }
    // The number of the last line when the input, a Ctrl-Z or the end of the file, rather than a line
    // feed ended it; 0 otherwise.
    std::size_t lineEndedByInput() const { return m_lineEndedByInput; }

private:
    void fill();
    void readBlock();
    void skipRestOfLine();
    void findNul(std::size_t from);
    std::string_view takeLine(std::size_t length, std::size_t terminatorLength);

    ByteSource& m_source;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0; // first byte not yet given
    std::size_t m_end = 0;   // end of the bytes read so far
    std::size_t m_blockSize;
    std::size_t m_lineNumber = 0;
    bool m_sourceDone = false;
    bool m_ctrlZ = false;
    bool m_failed = false;
    bool m_lineOpen = false; // lineStart() or a line with a NUL left the rest of a line unread
    bool m_lineHasNul = false;
    std::size_t m_nul = kNoNul; // the first NUL in the bytes read since the last fill(), or kNoNul
    static constexpr std::size_t kNoNul = static_cast<std::size_t>(-1);
    std::size_t m_lineCutByCtrlZ = 0;
    std::size_t m_lineEndedByInput = 0;
};
