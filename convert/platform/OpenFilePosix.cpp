#include "OpenFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SystemError.h"

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode, std::error_code& ec)
{
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), mode);
    ec = file != nullptr ? std::error_code() : LastError();
    return file;
}

std::FILE* OpenDuplicate(int descriptor, std::error_code& ec)
{
    const int duplicate = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (duplicate < 0) {
        ec = LastError();
        return nullptr;
    }
    // "w" on a descriptor neither truncates nor moves it, nor changes how it was opened.
    errno = 0;
    std::FILE* file = fdopen(duplicate, "wb");
    if (file == nullptr) {
        ec = LastError();
        close(duplicate);
        return nullptr;
    }
    ec.clear();
    return file;
}

std::FILE* CreateNewFile(const std::filesystem::path& path, bool privateFile, std::error_code& ec)
{
    // O_EXCL also refuses a symbolic link by that name.
    errno = 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, privateFile ? 0600 : 0666);
    if (fd < 0) {
        ec = LastError();
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        ec = LastError();
        close(fd);
        unlink(path.c_str());
        return nullptr;
    }
    ec.clear();
    return file;
}

bool ReplaceWith(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec)
{
    std::filesystem::rename(from, to, ec);
    return !ec;
}
