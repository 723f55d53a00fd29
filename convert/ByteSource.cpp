#include "ByteSource.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

std::ptrdiff_t FileSource::read(char* buffer, std::size_t capacity)
{
    const std::size_t count = std::fread(buffer, 1, capacity, m_file);
    if (count == 0 && std::ferror(m_file))
        return -1;
    return static_cast<std::ptrdiff_t>(count);
}

std::optional<std::uint64_t> FileSource::sizeHint() const
{
    const long position = std::ftell(m_file);
    if (position < 0 || std::fseek(m_file, 0, SEEK_END) != 0)
        return std::nullopt;
    const long end = std::ftell(m_file);
    std::fseek(m_file, position, SEEK_SET);
    if (end < position)
        return std::nullopt;
    return static_cast<std::uint64_t>(end - position);
}

std::ptrdiff_t MemorySource::read(char* buffer, std::size_t capacity)
{
    const std::size_t count = std::min(capacity, m_bytes.size());
    if (count != 0)
        std::memcpy(buffer, m_bytes.data(), count);
    m_bytes.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
}
