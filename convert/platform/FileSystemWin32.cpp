#include "FileSystem.h"

#include <io.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>

#include "Win32Error.h"

namespace filesystem_ops {

bool IsDirectoryWritable(const std::filesystem::path& dir)
{
    // The read-only attribute of a directory says nothing on Windows, and reading the access control
    // list right is long-winded: creating a file is the question asked directly. The probe goes again
    // as its handle closes. Unlike GetTempFileNameW, CreateFileW takes a path of any length.
    std::error_code error;
    if (dir.empty() || !std::filesystem::is_directory(dir, error))
        return false;
    const std::wstring stem = L".zumbrel-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path probe = dir / (stem + std::to_wstring(GetTickCount64() + attempt) + L".tmp");
        const HANDLE handle =
            CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

// No file on Windows is reached through a link that names an open file rather than a path.
bool IsDescriptorLink(const std::filesystem::path&)
{
    return false;
}

std::optional<int> OwnDescriptor(const std::filesystem::path&)
{
    return std::nullopt;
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
    if (!FlushFileBuffers(handle) && GetLastError() != ERROR_INVALID_FUNCTION && GetLastError() != ERROR_INVALID_HANDLE)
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
std::error_code CopyOwnerAndPermissions(std::FILE*, const std::filesystem::path&, const std::filesystem::path&)
{
    return {};
}

// No sticky folders, and Windows follows no link of a file name by hand.
std::error_code CheckMayFollow(const std::filesystem::path&)
{
    return {};
}

std::error_code CheckReplaceableOrWritable(const std::filesystem::path&)
{
    return {};
}

std::size_t MaxPathLength()
{
    // Windows 10 1607 and later answer for both the system's setting (LongPathsEnabled) and the
    // program's manifest; before them no program had long paths.
    using Query = BOOLEAN(NTAPI*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const FARPROC found = ntdll != nullptr ? GetProcAddress(ntdll, "RtlAreLongPathsEnabled") : nullptr;
    const auto enabled = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(found));
    if (enabled != nullptr && enabled() != FALSE)
        return static_cast<std::size_t>(-1);
    return MAX_PATH - 1;
}

} // namespace filesystem_ops
