#include "FileSystem.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "SystemError.h"

namespace fs = std::filesystem;

namespace filesystem_ops {

namespace {

bool Fail(std::error_code& ec)
{
    ec = LastError();
    return false;
}

// How a file system that holds no such rights answers: FAT, exFAT and FUSE ones with EPERM as well.
bool HoldsNoSuchRights(int error)
{
    return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

// Some file systems cannot sync at all and say so with EINVAL; there is nothing more to wait for.
bool SyncUnsupported(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EROFS;
}

// A write creates and locks its file in two steps: one younger than this may not be locked yet.
constexpr std::time_t kBrandNewSeconds = 2;

fs::path FolderOf(const fs::path& path)
{
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

} // namespace

bool IsDirectoryWritable(const fs::path& dir)
{
    // Adding a file needs both write and search permission on the directory; access() also answers
    // for read-only mounts. It checks the real user, which for this unprivileged program is the user.
    std::error_code error;
    return !dir.empty() && fs::is_directory(dir, error) && access(dir.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* file)
{
    struct stat info {};
    const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    return regular ? std::optional<std::uint64_t>(info.st_size) : std::nullopt;
}

std::optional<FileIdentity> IdentityOf(std::FILE* file)
{
    struct stat info {};
    const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    return regular ? std::optional<FileIdentity>({info.st_dev, info.st_ino}) : std::nullopt;
}

std::optional<int> OwnStreamNamed(const fs::path& path)
{
    const std::string_view text = path.native();
    for (const auto& [name, descriptor] : {std::pair("/dev/stdin", 0), {"/dev/stdout", 1}, {"/dev/stderr", 2}}) {
        if (text == name)
            return descriptor;
    }
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string_view number = text.substr(std::min(folder.size(), text.size()));
        if (text.starts_with(folder) && !number.empty() && number.size() < 10 &&
            number.find_first_not_of("0123456789") == std::string_view::npos)
            return std::stoi(std::string(number));
    }
    return std::nullopt;
}

std::FILE* OpenOwnStream(int descriptor, std::error_code& ec)
{
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        ec = std::make_error_code(flags < 0 ? std::errc::bad_file_descriptor : std::errc::permission_denied);
        return nullptr;
    }
    // "w" on a descriptor neither truncates nor moves it, nor changes how it was opened.
    const int duplicate = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    std::FILE* file = duplicate >= 0 ? fdopen(duplicate, "wb") : nullptr;
    ec = file != nullptr ? std::error_code() : LastError();
    if (file == nullptr && duplicate >= 0)
        close(duplicate);
    return file;
}

WriteFolder::~WriteFolder()
{
    if (m_folder >= 0)
        close(m_folder);
    if (m_file >= 0)
        close(m_file);
}

bool WriteFolder::open(const fs::path& given, std::error_code& ec)
{
    // The system follows the links, by its own rules; what it opens is the file.
    m_file = ::open(given.c_str(), O_PATH | O_CLOEXEC);
    if (m_file < 0 && errno != ENOENT)
        return Fail(ec);
    struct stat file {};
    if (m_file >= 0 && fstat(m_file, &file) != 0)
        return Fail(ec);
    m_kind = m_file < 0 ? FileKind::Missing : S_ISREG(file.st_mode) ? FileKind::Regular : FileKind::Other;
    m_identity = {file.st_dev, file.st_ino};
    m_owner = file.st_uid;
    ec.clear();
    if (m_kind == FileKind::Other)
        return true;
    // The file's own folder and name, through each link's text read in the folder that holds it.
    m_folderPath = FolderOf(given);
    m_name = given.filename().native();
    m_folder = ::open(m_folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return Fail(ec);
    struct stat found {};
    bool there = false;
    for (int links = 0;
         (there = fstatat(m_folder, m_name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) && S_ISLNK(found.st_mode);
         ++links) {
        // A link's text is shorter than PATH_MAX, which the system allows no path beyond.
        char text[PATH_MAX];
        const ssize_t length = links < 40 ? readlinkat(m_folder, m_name.c_str(), text, sizeof text) : -1;
        if (length < 0 || length == sizeof text) {
            ec = links < 40 ? LastError() : std::make_error_code(std::errc::too_many_symbolic_link_levels);
            return false;
        }
        const fs::path link = std::string(text, static_cast<std::size_t>(length));
        const int next =
            openat(link.is_absolute() ? AT_FDCWD : m_folder, FolderOf(link).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            return Fail(ec);
        close(m_folder);
        m_folder = next;
        m_folderPath = link.is_absolute() ? FolderOf(link) : m_folderPath / FolderOf(link);
        m_name = link.filename().native();
    }
    if (!there && errno != ENOENT)
        return Fail(ec);
    // The links must lead where the system went: nothing there for nothing, the same file for a file.
    const bool same =
        m_kind == FileKind::Regular ? there && found.st_dev == file.st_dev && found.st_ino == file.st_ino : !there;
    if (!same || m_name.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    return true;
}

WriteRefusal WriteFolder::refusal(std::error_code& ec) const
{
    ec.clear();
    const auto refusedFor = [&](WriteRefusal refusal) {
        return errno == EACCES || Fail(ec) ? refusal : WriteRefusal::None;
    };
    if (faccessat(m_folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return refusedFor(WriteRefusal::FolderNotWritable);
    if (m_kind != FileKind::Regular)
        return WriteRefusal::None;
    struct statx mount {};
    struct stat folder {};
    if ((statx(m_file, "", AT_EMPTY_PATH, 0, &mount) == 0 && (mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (mount.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) ||
        (fstat(m_folder, &folder) == 0 && folder.st_dev != m_identity.device))
        return WriteRefusal::MountPoint;
    // Only root may give a new file to the owner of the earlier one.
    if (geteuid() != 0 && m_owner != geteuid())
        return WriteRefusal::AnotherUsersFile;
    // Not opened, so that no one watching the file sees it written.
    if (faccessat(m_folder, m_name.c_str(), W_OK, AT_EACCESS) != 0)
        return refusedFor(WriteRefusal::ReadOnly);
    return WriteRefusal::None;
}

void WriteFolder::removeStale(bool (*ours)(const fs::path::string_type& name))
{
    const int listing = openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listing >= 0 ? fdopendir(listing) : nullptr;
    if (folder == nullptr && listing >= 0)
        close(listing);
    if (folder == nullptr)
        return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (!ours(name))
            continue;
        const int held = openat(listing, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (held < 0)
            continue;
        struct stat info {};
        struct stat named {};
        // Locked, it is no running write's; still under its name, it is the file that was locked.
        if (fstat(held, &info) == 0 && S_ISREG(info.st_mode) && info.st_mtime + kBrandNewSeconds < now &&
            flock(held, LOCK_EX | LOCK_NB) == 0 && fstatat(listing, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == info.st_dev && named.st_ino == info.st_ino)
            unlinkat(listing, name.c_str(), 0);
        close(held);
    }
    closedir(folder);
}

std::FILE* WriteFolder::create(const fs::path::string_type& name, std::error_code& ec)
{
    // O_EXCL also refuses a symbolic link by that name.
    const int fd = openat(m_folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    // Held until closed, so that no sweep takes it (where the file system has no locks, none can).
    if (fd >= 0)
        flock(fd, LOCK_EX | LOCK_NB);
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    ec = file != nullptr ? std::error_code() : LastError();
    if (file == nullptr && fd >= 0) {
        close(fd);
        unlinkat(m_folder, name.c_str(), 0);
    }
    return file;
}

bool WriteFolder::giveRights(std::FILE* file, std::error_code& ec) const
{
    const int fd = fileno(file);
    struct stat info {};
    if (fstat(m_file, &info) != 0)
        return Fail(ec);
    // An ordinary user keeps the group where a member of it; otherwise the writer's, as any new file.
    if (fchown(fd, info.st_uid, info.st_gid) != 0)
        static_cast<void>(fchown(fd, static_cast<uid_t>(-1), info.st_gid));
    // After the owner, since changing the owner may clear set-id bits.
    if (fchmod(fd, info.st_mode & 07777) != 0 && !HoldsNoSuchRights(errno))
        return Fail(ec);
    // With an access control list the group bits of the mode are its mask: the list comes too, or the
    // owning group would get what it gave one named user. Read by name: no right to read the file.
    const fs::path path = m_folderPath / m_name;
    errno = 0;
    if (acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS)) {
        const int set = acl_set_fd(fd, acl);
        acl_free(acl);
        if (set != 0 && !HoldsNoSuchRights(errno))
            return Fail(ec);
    } else if (!HoldsNoSuchRights(errno)) {
        return Fail(ec);
    }
    // The rest (a security label, a user's own attributes) as far as this process may set them; what
    // a copy does not keep (/etc/xattr.conf) stays behind.
    const ssize_t size = listxattr(path.c_str(), nullptr, 0);
    std::vector<char> names(size > 0 ? static_cast<std::size_t>(size) : 0);
    const ssize_t listed = names.empty() ? 0 : listxattr(path.c_str(), names.data(), names.size());
    for (std::size_t at = 0; listed > 0 && at < static_cast<std::size_t>(listed);) {
        const char* name = names.data() + at;
        at += std::char_traits<char>::length(name) + 1;
        const ssize_t length =
            attr_copy_check_permissions(name, nullptr) ? getxattr(path.c_str(), name, nullptr, 0) : -1;
        std::vector<char> value(length > 0 ? static_cast<std::size_t>(length) : 0);
        if (length >= 0 && getxattr(path.c_str(), name, value.data(), value.size()) == length)
            fsetxattr(fd, name, value.data(), value.size(), 0);
    }
    ec.clear();
    return true;
}

bool WriteFolder::replace(const fs::path::string_type& from, std::FILE* file, std::error_code& ec)
{
    const bool renamed = renameat(m_folder, from.c_str(), m_folder, m_name.c_str()) == 0;
    ec = renamed ? std::error_code() : LastError();
    // Synced already: closing has nothing left to report.
    std::fclose(file);
    return renamed;
}

void WriteFolder::remove(const fs::path::string_type& name)
{
    unlinkat(m_folder, name.c_str(), 0);
}

bool WriteFolder::sync(std::error_code& ec) const
{
    const int fd = openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && (fsync(fd) == 0 || SyncUnsupported(errno));
    ec = synced ? std::error_code() : LastError();
    if (fd >= 0)
        close(fd);
    return synced;
}

std::size_t WriteFolder::maxNameLength() const
{
    const long limit = fpathconf(m_folder, _PC_NAME_MAX);
    // No answer, or "no limit": the common limit of Linux file systems is the safe guess.
    return limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{NAME_MAX};
}

bool SyncFile(std::FILE* file, std::error_code& ec)
{
    if (fsync(fileno(file)) != 0 && !SyncUnsupported(errno))
        return Fail(ec);
    ec.clear();
    return true;
}

} // namespace filesystem_ops
