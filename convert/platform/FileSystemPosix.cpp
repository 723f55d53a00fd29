#include "FileSystem.h"

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include "SystemError.h"

namespace filesystem_ops {

namespace {

// Some file systems cannot sync at all and say so with EINVAL; there is nothing more to wait for.
bool SyncUnsupported(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EROFS;
}

bool Fail(std::error_code& ec)
{
    ec = LastError();
    return false;
}

// The name by which the file that `handle` holds is reached again, whatever its path: the system's
// own link to it. Short, so it also names a file deeper than PATH_MAX.
std::string HandleName(int handle)
{
    return "/proc/self/fd/" + std::to_string(handle);
}

// Whether the system, following the links of `given`, passes through a process's open file (a link
// of the proc file system, where /dev/stdout and /dev/fd/N lead): its text is no path.
bool ThroughOpenFile(const std::filesystem::path& given)
{
#ifdef __linux__
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, AT_FDCWD, given.c_str(), &how, sizeof how);
    if (fd >= 0) {
        close(static_cast<int>(fd));
        return false;
    }
    return errno == ELOOP;
#else
    static_cast<void>(given);
    return false;
#endif
}

// The first of this process's descriptors open for writing on the same file as `file`.
std::optional<int> OwnWritableDescriptor(int handle, const struct stat& file)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string name = entry.path().filename().native();
        if (name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9)
            continue;
        const int descriptor = std::stoi(name);
        const int flags = fcntl(descriptor, F_GETFL);
        struct stat info {};
        if (descriptor == handle || flags < 0 || (flags & O_ACCMODE) == O_RDONLY || fstat(descriptor, &info) != 0)
            continue;
        if (info.st_dev == file.st_dev && info.st_ino == file.st_ino)
            return descriptor;
    }
    return std::nullopt;
}

} // namespace

FinalFile::~FinalFile()
{
    if (handle >= 0)
        close(handle);
}

FinalFile::FinalFile(FinalFile&& other) noexcept
    : kind(other.kind), path(std::move(other.path)), ownDescriptor(other.ownDescriptor), created(other.created),
      handle(other.handle)
{
    other.handle = -1;
}

FinalFile& FinalFile::operator=(FinalFile&& other) noexcept
{
    if (this != &other) {
        if (handle >= 0)
            close(handle);
        kind = other.kind;
        path = std::move(other.path);
        ownDescriptor = other.ownDescriptor;
        created = other.created;
        handle = other.handle;
        other.handle = -1;
    }
    return *this;
}

bool IsDirectoryWritable(const std::filesystem::path& dir)
{
    // Adding a file needs both write and search permission on the directory; access() also answers
    // for read-only mounts. It checks the real user, which for this unprivileged program is the user.
    std::error_code error;
    return !dir.empty() && std::filesystem::is_directory(dir, error) && access(dir.c_str(), W_OK | X_OK) == 0;
}

FinalFile FindFinalFile(const std::filesystem::path& given, std::error_code& ec)
{
    FinalFile found;
    found.path = given;
    // The system follows the links, as it would for any program's open.
    int handle = open(given.c_str(), O_PATH | O_CLOEXEC);
    if (handle < 0) {
        struct stat link {};
        if (errno != ENOENT || lstat(given.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            // Nothing by that name (or a folder on the way missing, which creating the file will say).
            if (errno == ENOENT) {
                ec.clear();
                return found;
            }
            ec = LastError();
            return found;
        }
        // A dangling link: the system creates its file, where its rules lead, as a write would.
        handle = open(given.c_str(), O_RDONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
        if (handle < 0) {
            ec = LastError();
            return found;
        }
        found.created = true;
    }
    found.handle = handle;
    struct stat info {};
    if (fstat(handle, &info) != 0) {
        ec = LastError();
        return found;
    }
    ec.clear();
    if (ThroughOpenFile(given)) {
        const std::optional<int> own = OwnWritableDescriptor(handle, info);
        found.kind = own ? FileKind::OwnOpenFile : FileKind::OthersOpenFile;
        found.ownDescriptor = own.value_or(-1);
        return found;
    }
    if (!S_ISREG(info.st_mode)) {
        found.kind = FileKind::Other;
        return found;
    }
    found.kind = FileKind::Regular;
    struct stat named {};
    if (lstat(given.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
        // The file's own path, as the system found it: the new file goes beside the file, not the link.
        std::vector<char> text(PATH_MAX);
        const ssize_t length = readlink(HandleName(handle).c_str(), text.data(), text.size());
        if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
            ec = length < 0 ? LastError() : std::make_error_code(std::errc::filename_too_long);
            return found;
        }
        found.path = std::string(text.data(), static_cast<std::size_t>(length));
    }
    return found;
}

bool MayWrite(const FinalFile& file, std::error_code& ec)
{
    // As the process acts (its effective user and groups), with access control lists and read-only
    // mounts; the file is not opened, so no one watching it sees it written.
    if (faccessat(AT_FDCWD, HandleName(file.handle).c_str(), W_OK, AT_EACCESS) != 0)
        return Fail(ec);
    ec.clear();
    return true;
}

bool GiveRightsOf(const FinalFile& original, std::FILE* file, std::error_code& ec)
{
    struct stat info {};
    if (fstat(original.handle, &info) != 0)
        return Fail(ec);
    const int fd = fileno(file);
    // Only root may give a file away; an ordinary user may still keep the group, when a member of it.
    // Where neither is allowed the file stays the writer's, as any file it creates would.
    if (fchown(fd, info.st_uid, info.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
    }
    // After the owner, since changing the owner may clear set-id bits.
    if (fchmod(fd, info.st_mode & 07777) != 0)
        return Fail(ec);
    // With an access control list the group bits of the mode are its mask, not the group's rights:
    // the list comes too, or the owning group would get what the list gave one named user. Read by
    // the original's handle, which needs no right to read the file itself.
    const std::string source = HandleName(original.handle);
    errno = 0;
    if (acl_t acl = acl_get_file(source.c_str(), ACL_TYPE_ACCESS)) {
        const int set = acl_set_fd(fd, acl);
        acl_free(acl);
        if (set != 0 && errno != ENOTSUP)
            return Fail(ec);
    } else if (errno != ENOTSUP && errno != ENOSYS) {
        return Fail(ec);
    }
    // The rest (a security label, a user's own attributes) as far as this process may set them;
    // those it may not are no reason to keep the earlier statement.
    const ssize_t size = listxattr(source.c_str(), nullptr, 0);
    std::vector<char> names(size > 0 ? static_cast<std::size_t>(size) : 0);
    const ssize_t listed = names.empty() ? 0 : listxattr(source.c_str(), names.data(), names.size());
    for (std::size_t at = 0; listed > 0 && at < static_cast<std::size_t>(listed);) {
        const char* name = names.data() + at;
        at += std::char_traits<char>::length(name) + 1;
        if (attr_copy_check_permissions(name, nullptr) == 0)
            continue;
        const ssize_t length = getxattr(source.c_str(), name, nullptr, 0);
        std::vector<char> value(length > 0 ? static_cast<std::size_t>(length) : 0);
        if (length >= 0 && getxattr(source.c_str(), name, value.data(), value.size()) == length)
            fsetxattr(fd, name, value.data(), value.size(), 0);
    }
    ec.clear();
    return true;
}

void RemoveCreated(const FinalFile& file)
{
    struct stat held {};
    struct stat named {};
    if (!file.created || fstat(file.handle, &held) != 0 || lstat(file.path.c_str(), &named) != 0)
        return;
    if (held.st_dev == named.st_dev && held.st_ino == named.st_ino && named.st_size == 0)
        unlink(file.path.c_str());
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* file)
{
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t MaxNameLength(const std::filesystem::path& directory)
{
    errno = 0;
    const long limit = pathconf(directory.c_str(), _PC_NAME_MAX);
    // No answer, or "no limit": the common limit of Linux file systems is the safe guess.
    return limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{NAME_MAX};
}

std::size_t MaxPathLength()
{
    return static_cast<std::size_t>(-1);
}

bool SyncFile(std::FILE* file, std::error_code& ec)
{
    if (fsync(fileno(file)) != 0 && !SyncUnsupported(errno))
        return Fail(ec);
    ec.clear();
    return true;
}

bool SyncDirectory(const std::filesystem::path& directory, std::error_code& ec)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Fail(ec);
    const bool synced = fsync(fd) == 0 || SyncUnsupported(errno);
    if (!synced)
        ec = LastError();
    close(fd);
    if (synced)
        ec.clear();
    return synced;
}

} // namespace filesystem_ops
