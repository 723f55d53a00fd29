#include "FileSystem.h"

#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>

#include "OpenFile.h"
#include "SystemError.h"

namespace fs = std::filesystem;

namespace filesystem_ops {

namespace {

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

} // namespace

bool IsDirectoryWritable(const fs::path& dir)
{
    // A folder's read-only attribute says nothing, and its access control list is long-winded to read:
    // creating a file, which goes again as its handle closes, is the question asked directly.
    std::error_code error;
    const fs::path probe = dir / (L".zumbrel-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp");
    const HANDLE handle =
        dir.empty() || !fs::is_directory(dir, error)
            ? INVALID_HANDLE_VALUE
            : CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    return handle != INVALID_HANDLE_VALUE && CloseHandle(handle);
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* file)
{
    struct _stat64 info;
    const bool regular = _fstat64(_fileno(file), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
    return regular ? std::optional<std::uint64_t>(info.st_size) : std::nullopt;
}

std::optional<FileIdentity> IdentityOf(std::FILE* file)
{
    return IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
}

std::optional<int> OwnStreamNamed(const fs::path&)
{
    return std::nullopt;
}

std::FILE* OpenOwnStream(int, std::error_code& ec)
{
    ec = std::make_error_code(std::errc::not_supported);
    return nullptr;
}

WriteFolder::~WriteFolder() = default;

bool WriteFolder::open(const fs::path& given, std::error_code& ec)
{
    m_folderPath = given.parent_path();
    m_name = given.filename().native();
    const fs::file_status status = fs::status(given, ec);
    if (fs::exists(status)) {
        m_kind = fs::is_regular_file(status) ? FileKind::Regular : FileKind::Other;
    } else if (status.type() != fs::file_type::not_found) {
        return false;
    }
    // Asking for no access opens a file or device even while it is in use, and touches nothing; a
    // device that the standard library does not see ("NUL", "CON"...) is one all the same.
    const HANDLE handle = CreateFileW(given.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(handle);
        if (m_kind == FileKind::Regular)
            m_identity = IdentityOfHandle(handle).value_or(FileIdentity{});
        else if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE)
            m_kind = FileKind::Other;
        CloseHandle(handle);
    }
    ec.clear();
    return true;
}

WriteRefusal WriteFolder::refusal(std::error_code& ec) const
{
    // The one permission a file keeps for itself; the rest is its folder's.
    const DWORD attributes = m_kind == FileKind::Regular ? GetFileAttributesW((m_folderPath / m_name).c_str()) : 0;
    ec = attributes == INVALID_FILE_ATTRIBUTES ? LastError() : std::error_code();
    return !ec && (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? WriteRefusal::ReadOnly : WriteRefusal::None;
}

void WriteFolder::removeStale(bool (*ours)(const fs::path::string_type& name))
{
    // A running write holds its file open without sharing its deletion: DeleteFileW fails for it.
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((m_folderPath / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0 &&
            ours(found.cFileName))
            DeleteFileW((m_folderPath / found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::FILE* WriteFolder::create(const fs::path::string_type& name, std::error_code& ec)
{
    // With the permissions its folder passes on, as any new file there; not to be deleted while open.
    const HANDLE handle = CreateFileW((m_folderPath / name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ec = handle == INVALID_HANDLE_VALUE ? LastError() : std::error_code();
    const int fd = ec ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY);
    std::FILE* file = fd != -1 ? _fdopen(fd, "wb") : nullptr;
    if (file == nullptr && !ec) {
        ec = CRuntimeError();
        fd != -1 ? _close(fd) : CloseHandle(handle);
        remove(name);
    }
    return file;
}

bool WriteFolder::giveRights(std::FILE*, std::error_code& ec) const
{
    ec.clear();
    return true;
}

bool WriteFolder::replace(const fs::path::string_type& from, std::FILE* file, std::error_code& ec)
{
    errno = 0;
    ec = std::fclose(file) != 0 ? CRuntimeError() : std::error_code();
    return !ec && ReplaceWith(m_folderPath / from, m_folderPath / m_name, ec);
}

void WriteFolder::remove(const fs::path::string_type& name)
{
    DeleteFileW((m_folderPath / name).c_str());
}

// The rename is written through (see ReplaceWith): a folder's entries need no flush of their own.
bool WriteFolder::sync(std::error_code& ec) const
{
    ec.clear();
    return true;
}

// NTFS, FAT32 with long names, exFAT and ReFS all allow 255 UTF-16 units in a name.
std::size_t WriteFolder::maxNameLength() const
{
    return 255;
}

bool SyncFile(std::FILE* file, std::error_code& ec)
{
    const bool synced = FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != 0;
    ec = synced ? std::error_code() : LastError();
    return synced;
}

} // namespace filesystem_ops
