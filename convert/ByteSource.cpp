#include "ByteSource.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

std::ptrdiff_t FileSource::read(char* buffer, std::size_t capacity)
{
    const std::size_t count = std::fread(buffer, 1, capacity, m_file);
    if (count == 0 && std::ferror(m_file))
        return -1;
    return static_cast<std::ptrdiff_t>(count);
}

// Only a regular file has a size worth planning for; a directory or a device reports anything.
std::optional<std::uint64_t> FileSource::sizeHint() const
{
#ifdef _WIN32
    struct _stat64 info;
    if (_fstat64(_fileno(m_file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return std::nullopt;
#else
    struct stat info;
    if (fstat(fileno(m_file), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
#endif
    return static_cast<std::uint64_t>(info.st_size);
}

std::ptrdiff_t MemorySource::read(char* buffer, std::size_t capacity)
{
    const std::size_t count = std::min(capacity, m_bytes.size());
    if (count != 0)
        std::memcpy(buffer, m_bytes.data(), count);
    m_bytes.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
}
