/*
 * Feeds the reader from an open file or from memory in pieces of the caller's size, a count of 0
 * marking the end.
 */
#include "ByteSource.h"

#include <algorithm>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/SystemError.h"

std::ptrdiff_t FileSource::read(char* buffer, std::size_t capacity)
{
    // Cleared so that an earlier call's errno is not taken for this read's reason.
    errno = 0;
    const std::size_t count = std::fread(buffer, 1, capacity, m_file);
    // A read that failed after some bytes gives them now and its reason with the next call.
    if (std::ferror(m_file) && !m_error)
        m_error = CRuntimeError();
    if (count == 0 && std::ferror(m_file))
        return -1;
    return static_cast<std::ptrdiff_t>(count);
}

std::optional<std::uint64_t> FileSource::sizeHint() const
{
    return filesystem_ops::RegularFileSize(m_file);
}

std::ptrdiff_t MemorySource::read(char* buffer, std::size_t capacity)
{
    // Ten bytes read with a capacity of 4 come as 4, 4, 2 and then 0.
    const std::size_t count = std::min(capacity, m_bytes.size());
    if (count != 0)
        std::memcpy(buffer, m_bytes.data(), count);
    m_bytes.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
}
