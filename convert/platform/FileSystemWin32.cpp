#include "FileSystem.h"

#include <io.h>
#include <windows.h>

#include "Win32Error.h"

namespace filesystem_ops {

std::size_t MaxNameLength(const std::filesystem::path& directory)
{
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD maxComponent = 0;
    const std::filesystem::path absolute = std::filesystem::absolute(directory);
    if (GetVolumePathNameW(absolute.c_str(), volume, MAX_PATH + 1) &&
        GetVolumeInformationW(volume, nullptr, 0, nullptr, &maxComponent, nullptr, nullptr, 0) && maxComponent > 0)
        return maxComponent;
    return 255; // NTFS, FAT32 with long names, exFAT and ReFS all allow 255 UTF-16 units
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
