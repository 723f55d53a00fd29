/*
 * Makes a single fopen attempt, without waiting or retrying.
 */
#include "OpenFile.h"

#include <cerrno>

#include "SystemError.h"

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode, std::error_code& ec)
{
    // Keeps a stale errno from passing for the reason.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), mode);
    ec = file != nullptr ? std::error_code() : LastError();
    return file;
}
