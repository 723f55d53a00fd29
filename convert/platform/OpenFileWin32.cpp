#include "OpenFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <string_view>
#include <vector>
#include <windows.h>

#include "Win32Error.h"

namespace fs = std::filesystem;

namespace {

// How long another program's hold on a file is waited out: longer than a virus scanner or the search
// indexer keeps a new file, short enough not to look like a hang.
constexpr DWORD kPatienceMs = 2000;
constexpr DWORD kLongestPauseMs = 250;

bool IsFolderOrReadOnly(const fs::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

// Whether `error`, from a call on `paths`, may come from another program that holds one of them for
// now: open without sharing, locked, or mapped into its memory (a program that reads the statement
// through a mapping). "Access denied" does too while that program deletes or replaces the file; for
// a read-only file or a folder it is final.
bool MayBeHeld(DWORD error, std::initializer_list<const fs::path*> paths)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE)
        return true;
    return error == ERROR_ACCESS_DENIED &&
           std::none_of(paths.begin(), paths.end(), [](const fs::path* path) { return IsFolderOrReadOnly(*path); });
}

// Calls `attempt` until it succeeds, fails for another reason than a hold, or the patience is used
// up, pausing a little longer each time. The last failure stays in GetLastError().
template <typename Attempt> bool RetryWhileHeld(Attempt attempt, std::initializer_list<const fs::path*> paths)
{
    DWORD waited = 0;
    DWORD pause = 10;
    for (;;) {
        if (attempt())
            return true;
        const DWORD error = GetLastError();
        if (waited >= kPatienceMs || !MayBeHeld(error, paths)) {
            SetLastError(error);
            return false;
        }
        Sleep(pause);
        waited += pause;
        pause = std::min(pause * 2, kLongestPauseMs);
    }
}

// The C runtime's stream over an open handle, which it then owns.
std::FILE* StreamOf(HANDLE handle, int flags, const char* mode, std::error_code& ec)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd == -1) {
        ec = {errno != 0 ? errno : EMFILE, std::generic_category()};
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode);
    if (file == nullptr) {
        ec = {errno != 0 ? errno : ENOMEM, std::generic_category()};
        _close(fd);
        return nullptr;
    }
    ec.clear();
    return file;
}

} // namespace

fs::file_status StatusOf(const fs::path& path, std::error_code& ec)
{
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

std::FILE* OpenFile(const fs::path& path, const char* mode, std::error_code& ec)
{
    DWORD access = GENERIC_WRITE;
    DWORD disposition = 0;
    int flags = _O_WRONLY;
    switch (std::string_view(mode).empty() ? '\0' : mode[0]) {
    case 'r':
        access = GENERIC_READ;
        disposition = OPEN_EXISTING;
        flags = _O_RDONLY;
        break;
    case 'w':
        disposition = CREATE_ALWAYS;
        break;
    case 'a':
        disposition = OPEN_ALWAYS;
        flags |= _O_APPEND;
        break;
    default:
        ec = std::make_error_code(std::errc::invalid_argument);
        return nullptr;
    }
    // The sharing that the C runtime's fopen grants: others may read and write, not delete.
    HANDLE handle = INVALID_HANDLE_VALUE;
    const auto open = [&] {
        handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    };
    if (!RetryWhileHeld(open, {&path})) {
        ec = LastWin32Error();
        return nullptr;
    }
    return StreamOf(handle, flags, mode, ec);
}

std::error_code CheckWritable(const fs::path& path)
{
    // Sharing everything, so that only another program's own refusal to share stands in the way.
    HANDLE handle = INVALID_HANDLE_VALUE;
    const auto open = [&] {
        handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    };
    if (!RetryWhileHeld(open, {&path}))
        return LastWin32Error();
    CloseHandle(handle);
    return {};
}

std::FILE* CreateNewFile(const fs::path& path, std::error_code& ec)
{
    // Shared for deletion, so that the handler of an interruption can remove it while it is open.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ec = LastWin32Error();
        return nullptr;
    }
    return StreamOf(handle, _O_WRONLY, "wb", ec);
}

bool ReplaceWith(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    // Write-through: the call returns once the new name is on the disk, not just in the cache.
    const auto move = [&] {
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    };
    if (RetryWhileHeld(move, {&from, &to})) {
        ec.clear();
        return true;
    }
    ec = LastWin32Error();
    return false;
}

std::FILE* OpenDuplicate(int, std::error_code& ec)
{
    ec = std::make_error_code(std::errc::not_supported);
    return nullptr;
}

namespace {

struct Handle {
    HANDLE value = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (value != INVALID_HANDLE_VALUE)
            CloseHandle(value);
    }
};

std::error_code Step(const StepCheck& check, WriteStep step)
{
    return check ? check(step) : std::error_code();
}

} // namespace

std::error_code OverwriteWith(const fs::path& from, const fs::path& to, bool& changed, const StepCheck& check)
{
    changed = false;
    // Shared for deletion, as the temporary file was created: the handler of an interruption, once
    // the copy is done, must still be able to remove it.
    Handle in;
    in.value = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in.value == INVALID_HANDLE_VALUE)
        return LastWin32Error();
    // Opened as it is, not emptied: nothing of the earlier content goes before the room for the new
    // one is there.
    Handle out;
    const auto open = [&] {
        out.value = CreateFileW(to.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        return out.value != INVALID_HANDLE_VALUE;
    };
    if (!RetryWhileHeld(open, {&to}))
        return LastWin32Error();
    LARGE_INTEGER size{};
    LARGE_INTEGER earlier{};
    if (!GetFileSizeEx(in.value, &size) || !GetFileSizeEx(out.value, &earlier))
        return LastWin32Error();
    if (std::error_code failed = Step(check, WriteStep::Reserve))
        return failed;
    // Only to grow: an allocation below the file's length would cut it. What the earlier content
    // holds already is rewritten in the clusters it has.
    if (size.QuadPart > earlier.QuadPart) {
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize = size;
        // A file system (or Wine) that cannot reserve is written without: a failure part way then
        // keeps the new content in the temporary file.
        if (!SetFileInformationByHandle(out.value, FileAllocationInfo, &allocation, sizeof allocation)) {
            const DWORD error = GetLastError();
            if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
                error != ERROR_CALL_NOT_IMPLEMENTED)
                return LastWin32Error();
        }
    }

    std::vector<char> buffer(256 * 1024);
    bool first = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.value, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return LastWin32Error();
        if (got == 0)
            break;
        DWORD put = 0;
        const BOOL written = WriteFile(out.value, buffer.data(), got, &put, nullptr);
        if (put > 0)
            changed = true;
        if (!written)
            return LastWin32Error();
        if (put != got)
            return std::make_error_code(std::errc::no_space_on_device);
        if (first) {
            first = false;
            if (std::error_code failed = Step(check, WriteStep::Overwrite))
                return failed;
        }
    }
    if (std::error_code failed = Step(check, WriteStep::Cut))
        return failed;
    changed = true;
    if (!SetFilePointerEx(out.value, size, nullptr, FILE_BEGIN) || !SetEndOfFile(out.value))
        return LastWin32Error();
    if (std::error_code failed = Step(check, WriteStep::SyncTarget))
        return failed;
    if (!FlushFileBuffers(out.value))
        return LastWin32Error();
    const HANDLE handle = out.value;
    out.value = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle))
        return LastWin32Error();
    return {};
}
