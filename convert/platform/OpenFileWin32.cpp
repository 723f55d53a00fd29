#include "OpenFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <windows.h>

#include "SystemError.h"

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
        ec = CRuntimeError();
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode);
    if (file == nullptr) {
        ec = CRuntimeError();
        _close(fd);
        return nullptr;
    }
    ec.clear();
    return file;
}

} // namespace

std::FILE* OpenFile(const fs::path& path, const char* mode, std::error_code& ec)
{
    const bool reading = mode[0] == 'r';
    // The sharing that the C runtime's fopen grants: others may read and write, not delete.
    HANDLE handle = INVALID_HANDLE_VALUE;
    const auto open = [&] {
        handle = CreateFileW(path.c_str(), reading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    };
    if (!RetryWhileHeld(open, {&path})) {
        ec = LastError();
        return nullptr;
    }
    return StreamOf(handle, reading ? _O_RDONLY : _O_WRONLY, mode, ec);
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
    // Windows (and Wine) may refuse to replace a file that another program holds as "access denied".
    // Whether that is the hold is asked of the file: opened to be deleted, sharing everything, it
    // fails with a sharing violation only while another program's handle does not share deleting.
    if (GetLastError() == ERROR_ACCESS_DENIED && !IsFolderOrReadOnly(to)) {
        const HANDLE probe = CreateFileW(to.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe != INVALID_HANDLE_VALUE)
            CloseHandle(probe);
        SetLastError(probe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION
                         ? ERROR_SHARING_VIOLATION
                         : ERROR_ACCESS_DENIED);
    }
    ec = LastError();
    return false;
}
