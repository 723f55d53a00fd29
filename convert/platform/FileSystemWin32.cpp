#include "FileSystem.h"

#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "Win32Error.h"

namespace filesystem_ops {

bool IsDirectoryWritable(const std::filesystem::path& dir)
{
    // The read-only attribute of a directory says nothing on Windows, and reading the access control
    // list right is long-winded: creating a file is the question asked directly. GetTempFileNameW
    // creates a uniquely named empty file, which goes again at once.
    std::error_code error;
    if (dir.empty() || !std::filesystem::is_directory(dir, error))
        return false;
    wchar_t probe[MAX_PATH + 1];
    if (GetTempFileNameW(dir.c_str(), L"zum", 0, probe) == 0)
        return false;
    // Wine reports a name even when it could not create the file: only a file that was there to be
    // deleted proves the folder writable.
    return DeleteFileW(probe) != 0;
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* file)
{
    struct _stat64 info;
    if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// NTFS, FAT32 with long names, exFAT and ReFS all allow 255 UTF-16 units in a name. Asking the
// volume would gain nothing and needs read access to its root, which is not always given.
std::size_t MaxNameLength(const std::filesystem::path&)
{
    return 255;
}

std::error_code SyncFile(std::FILE* file)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE)
        return {EBADF, std::generic_category()};
    // A device such as NUL has no buffers to flush and says so; there is nothing to wait for.
    if (!FlushFileBuffers(handle) && GetLastError() != ERROR_INVALID_FUNCTION &&
        GetLastError() != ERROR_INVALID_HANDLE)
        return LastWin32Error();
    return {};
}

// The rename itself is written through (see ReplaceWith): a folder's entries need no flush of their
// own on Windows.
std::error_code SyncDirectory(const std::filesystem::path&)
{
    return {};
}

// A new file takes the permissions its folder passes on, as the file it replaces most likely did.
// The read-only attribute, the one permission a file keeps for itself, is never set on a target that
// can be replaced, since only a writable target is.
std::error_code CopyOwnerAndMode(std::FILE*, const std::filesystem::path&)
{
    return {};
}

} // namespace filesystem_ops
