#include "OpenFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::error_code LastError()
{
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

} // namespace

std::filesystem::file_status StatusOf(const std::filesystem::path& path, std::error_code& ec)
{
    return std::filesystem::status(path, ec);
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode, std::error_code& ec)
{
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), mode);
    ec = file != nullptr ? std::error_code() : LastError();
    return file;
}

std::error_code CheckWritable(const std::filesystem::path& path)
{
    // Without O_NONBLOCK a pipe put there meanwhile would wait for a reader.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return LastError();
    close(fd);
    return {};
}

std::FILE* CreateNewFile(const std::filesystem::path& path, std::error_code& ec)
{
    // glibc's "x": O_CREAT | O_EXCL, which also refuses a symbolic link by that name.
    return OpenFile(path, "wbx", ec);
}

bool ReplaceWith(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec)
{
    std::filesystem::rename(from, to, ec);
    return !ec;
}
