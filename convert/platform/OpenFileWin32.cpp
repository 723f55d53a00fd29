#include "OpenFile.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "Win32Error.h"

std::filesystem::file_status StatusOf(const std::filesystem::path& path, std::error_code& ec)
{
    namespace fs = std::filesystem;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status))
        return status;
    // Asking for no access opens even a device that is in use, and touches nothing.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return status;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        ec.clear();
        return fs::file_status(type == FILE_TYPE_CHAR ? fs::file_type::character : fs::file_type::fifo);
    }
    return status;
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode)
{
    wchar_t wideMode[8] = {};
    for (int i = 0; i < 7 && mode[i] != '\0'; ++i)
        wideMode[i] = static_cast<wchar_t>(mode[i]);
    return _wfopen(path.c_str(), wideMode);
}

std::FILE* CreateNewFile(const std::filesystem::path& path)
{
    // The C runtime linked here has no "x" mode letter; _O_EXCL is the same refusal.
    const int fd = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd == -1)
        return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        _close(fd);
        errno = error;
    }
    return file;
}

bool ReplaceWith(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec)
{
    // Write-through: the call returns once the new name is on the disk, not just in the cache.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ec.clear();
        return true;
    }
    ec = LastWin32Error();
    return false;
}
