#include "FileSystem.h"

#include <io.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>

#include "SystemError.h"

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

FinalFile::~FinalFile() = default;
FinalFile::FinalFile(FinalFile&& other) noexcept = default;
FinalFile& FinalFile::operator=(FinalFile&& other) noexcept = default;

FinalFile FindFinalFile(const std::filesystem::path& given, std::error_code& ec)
{
    FinalFile found;
    found.path = given;
    const std::filesystem::file_status status = std::filesystem::status(given, ec);
    if (std::filesystem::exists(status)) {
        found.kind = std::filesystem::is_regular_file(status) ? FileKind::Regular : FileKind::Other;
        return found;
    }
    // A device that the standard library does not see ("NUL", "CON"...) is one all the same: asking
    // for no access opens even a device that is in use, and touches nothing.
    const HANDLE handle = CreateFileW(given.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(handle);
        CloseHandle(handle);
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
            ec.clear();
            found.kind = FileKind::Other;
            return found;
        }
    }
    if (status.type() == std::filesystem::file_type::not_found)
        ec.clear();
    return found;
}

bool MayWrite(const FinalFile& file, std::error_code& ec)
{
    // The one permission a file keeps for itself; the rest is its folder's, which the rename asks.
    const DWORD attributes = GetFileAttributesW(file.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        ec = LastError();
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ec = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    ec.clear();
    return true;
}

// A new file takes the permissions its folder passes on, as the file it replaces most likely did.
// The read-only attribute, the one permission a file keeps for itself, is never set on a target that
// can be replaced, since only a writable target is.
bool GiveRightsOf(const FinalFile&, std::FILE*, std::error_code& ec)
{
    ec.clear();
    return true;
}

// No link is followed by hand, so no file is created for one.
void RemoveCreated(const FinalFile&) {}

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

bool SyncFile(std::FILE* file, std::error_code& ec)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    // A device such as NUL has no buffers to flush and says so; there is nothing to wait for.
    if (!FlushFileBuffers(handle) && GetLastError() != ERROR_INVALID_FUNCTION &&
        GetLastError() != ERROR_INVALID_HANDLE) {
        ec = LastError();
        return false;
    }
    ec.clear();
    return true;
}

// The rename itself is written through (see ReplaceWith): a folder's entries need no flush of their
// own on Windows.
bool SyncDirectory(const std::filesystem::path&, std::error_code& ec)
{
    ec.clear();
    return true;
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
