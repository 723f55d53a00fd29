#include "OpenFile.h"

#include <cerrno>

std::filesystem::file_status StatusOf(const std::filesystem::path& path, std::error_code& ec)
{
    return std::filesystem::status(path, ec);
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

std::FILE* CreateNewFile(const std::filesystem::path& path)
{
    // glibc's "x": O_CREAT | O_EXCL, which also refuses a symbolic link by that name.
    return std::fopen(path.c_str(), "wbx");
}

bool ReplaceWith(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec)
{
    std::filesystem::rename(from, to, ec);
    return !ec;
}
