#include "FileSystem.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <string>
#include <utility>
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

// A write creates its file and locks it in two steps: a file younger than this may be one whose
// writer has not locked it yet.
constexpr std::time_t kBrandNewSeconds = 10;

fs::path FolderOf(const fs::path& path)
{
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// The text of the link `name` in `folder`, of any length.
bool LinkText(int folder, const char* name, std::string& text)
{
    text.assign(256, '\0');
    for (;;) {
        const ssize_t length = readlinkat(folder, name, text.data(), text.size());
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return true;
        }
        text.resize(text.size() * 2);
    }
}

} // namespace

struct WriteFolder::Rights {
    struct stat info {};
    acl_t acl = nullptr;
    std::vector<std::pair<std::string, std::string>> attributes;
    ~Rights()
    {
        if (acl != nullptr)
            acl_free(acl);
    }
};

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
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<FileIdentity> IdentityOf(std::FILE* file)
{
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<int> OwnStreamNamed(const fs::path& path)
{
    const std::string_view text = path.native();
    const std::pair<std::string_view, int> streams[] = {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
    for (const auto& [name, descriptor] : streams) {
        if (text == name)
            return descriptor;
    }
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!text.starts_with(folder))
            continue;
        const std::string_view number = text.substr(folder.size());
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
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
    const int duplicate = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (duplicate < 0) {
        Fail(ec);
        return nullptr;
    }
    // "w" on a descriptor neither truncates nor moves it, nor changes how it was opened.
    std::FILE* file = fdopen(duplicate, "wb");
    if (file == nullptr) {
        Fail(ec);
        close(duplicate);
        return nullptr;
    }
    ec.clear();
    return file;
}

WriteFolder::WriteFolder() = default;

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
    // The file's own folder and name: through the text of each link on the way, each read in the
    // folder that holds it, so that a folder of any depth is reached.
    m_folderPath = FolderOf(given);
    m_name = given.filename().native();
    m_folder = ::open(m_folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return Fail(ec);
    struct stat found {};
    bool there = false;
    for (int links = 0;; ++links) {
        if (fstatat(m_folder, m_name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return Fail(ec);
            break;
        }
        if (!S_ISLNK(found.st_mode)) {
            there = true;
            break;
        }
        std::string text;
        if (links == 40 || !LinkText(m_folder, m_name.c_str(), text)) {
            ec = links == 40 ? std::make_error_code(std::errc::too_many_symbolic_link_levels) : LastError();
            return false;
        }
        const fs::path link = text;
        const int next = openat(link.is_absolute() ? AT_FDCWD : m_folder, FolderOf(link).c_str(),
                                O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            return Fail(ec);
        close(m_folder);
        m_folder = next;
        m_folderPath = link.is_absolute() ? FolderOf(link) : m_folderPath / FolderOf(link);
        m_name = link.filename().native();
    }
    // The links must lead where the system went: nothing there for nothing, the same file for a file.
    const bool same = m_kind == FileKind::Regular
                          ? there && found.st_dev == file.st_dev && found.st_ino == file.st_ino
                          : !there;
    if (!same || m_name.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    return true;
}

bool WriteFolder::mayAddFiles(std::error_code& ec) const
{
    // As the process acts (its effective user and groups), with access control lists and read-only
    // mounts; nothing is created to find out.
    if (faccessat(m_folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return Fail(ec);
    ec.clear();
    return true;
}

bool WriteFolder::mayWriteFile(std::error_code& ec) const
{
    // The file is not opened, so no one watching it sees it written.
    if (faccessat(m_folder, m_name.c_str(), W_OK, AT_EACCESS) != 0)
        return Fail(ec);
    ec.clear();
    return true;
}

bool WriteFolder::isMountPoint() const
{
    struct statx mount {};
    if (statx(m_file, "", AT_EMPTY_PATH, 0, &mount) == 0 && (mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (mount.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return true;
    struct stat folder {};
    return fstat(m_folder, &folder) == 0 && folder.st_dev != m_identity.device;
}

bool WriteFolder::belongsToAnother() const
{
    return geteuid() != 0 && m_owner != geteuid();
}

bool WriteFolder::readRights(std::error_code& ec)
{
    m_rights = std::make_unique<Rights>();
    if (fstat(m_file, &m_rights->info) != 0)
        return Fail(ec);
    // The access control list and the attributes are read by name, which needs no right to read the
    // file itself.
    const fs::path path = m_folderPath / m_name;
    errno = 0;
    m_rights->acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (m_rights->acl == nullptr && !HoldsNoSuchRights(errno))
        return Fail(ec);
    const ssize_t size = listxattr(path.c_str(), nullptr, 0);
    std::vector<char> names(size > 0 ? static_cast<std::size_t>(size) : 0);
    const ssize_t listed = names.empty() ? 0 : listxattr(path.c_str(), names.data(), names.size());
    for (std::size_t at = 0; listed > 0 && at < static_cast<std::size_t>(listed);) {
        const char* name = names.data() + at;
        at += std::char_traits<char>::length(name) + 1;
        // The access control list came above; what a copy does not keep (/etc/xattr.conf) stays behind.
        if (attr_copy_check_permissions(name, nullptr) == 0)
            continue;
        const ssize_t length = getxattr(path.c_str(), name, nullptr, 0);
        std::string value(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
        if (length >= 0 && getxattr(path.c_str(), name, value.data(), value.size()) == length)
            m_rights->attributes.emplace_back(name, std::move(value));
    }
    ec.clear();
    return true;
}

void WriteFolder::removeStale(bool (*ours)(const fs::path::string_type& name))
{
    const int listing = openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listing >= 0 ? fdopendir(listing) : nullptr;
    if (folder == nullptr) {
        if (listing >= 0)
            close(listing);
        return;
    }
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
    if (fd < 0) {
        Fail(ec);
        return nullptr;
    }
    // Held until closed, so that no other write's sweep takes it. Where the file system has no locks,
    // no sweep can lock it either.
    flock(fd, LOCK_EX | LOCK_NB);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        Fail(ec);
        close(fd);
        unlinkat(m_folder, name.c_str(), 0);
        return nullptr;
    }
    ec.clear();
    return file;
}

bool WriteFolder::giveRights(std::FILE* file, std::error_code& ec) const
{
    const int fd = fileno(file);
    const struct stat& info = m_rights->info;
    // Only root may give a file away (another user's file is refused before it comes to this); an
    // ordinary user keeps the group, when a member of it. Otherwise the file has the writer's group,
    // as any file it creates.
    if (fchown(fd, info.st_uid, info.st_gid) != 0)
        static_cast<void>(fchown(fd, static_cast<uid_t>(-1), info.st_gid));
    // After the owner, since changing the owner may clear set-id bits.
    if (fchmod(fd, info.st_mode & 07777) != 0 && !HoldsNoSuchRights(errno))
        return Fail(ec);
    // With an access control list the group bits of the mode are its mask, not the group's rights:
    // the list comes too, or the owning group would get what the list gave one named user.
    if (m_rights->acl != nullptr && acl_set_fd(fd, m_rights->acl) != 0 && !HoldsNoSuchRights(errno))
        return Fail(ec);
    // The rest (a security label, a user's own attributes) as far as this process may set them.
    for (const auto& [name, value] : m_rights->attributes)
        fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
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
    if (fd < 0)
        return Fail(ec);
    const bool synced = fsync(fd) == 0 || SyncUnsupported(errno);
    ec = synced ? std::error_code() : LastError();
    close(fd);
    return synced;
}

std::size_t WriteFolder::maxNameLength() const
{
    errno = 0;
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
