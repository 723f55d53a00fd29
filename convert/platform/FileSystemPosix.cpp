#include "FileSystem.h"

#include <cerrno>
#include <climits>

#include <cstdio>
#include <string>

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#endif

namespace filesystem_ops {

namespace {

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// Some file systems cannot sync at all and say so with EINVAL; there is nothing more to wait for.
bool SyncUnsupported(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EROFS;
}

} // namespace

bool IsDirectoryWritable(const std::filesystem::path& dir)
{
    // Adding a file needs both write and search permission on the directory; access() also answers
    // for read-only mounts. It checks the real user, which for this unprivileged program is the user.
    std::error_code error;
    return !dir.empty() && std::filesystem::is_directory(dir, error) && access(dir.c_str(), W_OK | X_OK) == 0;
}

bool IsDescriptorLink(const std::filesystem::path& link)
{
#ifdef __linux__
    // Every link in the proc file system is made up by the kernel; those of a process's open files
    // are the ones a user can be handed as a file name.
    const std::filesystem::path directory = link.has_parent_path() ? link.parent_path() : ".";
    struct statfs info {};
    return statfs(directory.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
#else
    // Elsewhere /dev/fd/N are devices, written in place as devices are.
    static_cast<void>(link);
    return false;
#endif
}

std::optional<int> OwnDescriptor(const std::filesystem::path& link)
{
    if (!IsDescriptorLink(link))
        return std::nullopt;
    const std::string name = link.filename().native();
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    std::error_code ec;
    const std::filesystem::path directory =
        std::filesystem::canonical(link.has_parent_path() ? link.parent_path() : ".", ec);
    const std::filesystem::path own = "/proc/" + std::to_string(getpid());
    if (ec || (directory != own / "fd" && directory != own / "task" / std::to_string(gettid()) / "fd"))
        return std::nullopt;
    const int descriptor = std::stoi(name);
    if (fcntl(descriptor, F_GETFD) < 0)
        return std::nullopt;
    return descriptor;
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

std::error_code SyncFile(std::FILE* file)
{
    if (fsync(fileno(file)) != 0 && !SyncUnsupported(errno))
        return LastError();
    return {};
}

std::error_code SyncDirectory(const std::filesystem::path& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return LastError();
    std::error_code error;
    if (fsync(fd) != 0 && !SyncUnsupported(errno))
        error = LastError();
    close(fd);
    return error;
}

std::error_code CopyOwnerAndPermissions(std::FILE* file, const std::filesystem::path& path,
                                        const std::filesystem::path& original)
{
    struct stat info {};
    if (stat(original.c_str(), &info) != 0)
        return LastError();
    const int fd = fileno(file);
    // Only root may give a file away; an ordinary user may still keep the group, when a member of it.
    // Where neither is allowed the file stays the writer's, as any file it creates would.
    if (fchown(fd, info.st_uid, info.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
    }
    // After the owner, since changing the owner may clear set-id bits. With an access control list
    // the group bits of the mode are its mask, not the group's rights: setting the mode alone would
    // give the owning group what the list gave one named user, and drop the list.
    errno = 0;
    // By path: the earlier file need not be readable to this process, only its list.
    if (perm_copy_file(original.c_str(), path.c_str(), nullptr) != 0)
        return LastError();
    // The rest (a security label, a user's own attributes) as far as this process may set them;
    // those it may not are no reason to keep the earlier statement.
    attr_copy_file(original.c_str(), path.c_str(), nullptr, nullptr);
    return {};
}

namespace {

// A setting of the kernel under /proc/sys/fs; 0 where there is none.
int ProtectionSetting(const char* name)
{
    std::FILE* file = std::fopen((std::string("/proc/sys/fs/") + name).c_str(), "re");
    if (file == nullptr)
        return 0;
    int value = 0;
    if (std::fscanf(file, "%d", &value) != 1)
        value = 0;
    std::fclose(file);
    return value;
}

std::error_code PermissionDenied()
{
    return std::make_error_code(std::errc::permission_denied);
}

// Whether this process may act for any owner of a file (CAP_FOWNER), as root may.
bool MayActForAnyOwner()
{
#ifdef __linux__
    constexpr int capability = CAP_FOWNER;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return geteuid() == 0;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
#else
    return geteuid() == 0;
#endif
}

std::filesystem::path ParentOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

} // namespace

std::error_code CheckMayFollow(const std::filesystem::path& link)
{
    if (ProtectionSetting("protected_symlinks") == 0)
        return {};
    struct stat linkInfo {};
    struct stat directory {};
    if (lstat(link.c_str(), &linkInfo) != 0 || stat(ParentOf(link).c_str(), &directory) != 0)
        return {};
    // The kernel's own rule, which it applies to every link it follows itself.
    if (linkInfo.st_uid == geteuid())
        return {};
    if ((directory.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return {};
    if (directory.st_uid == linkInfo.st_uid)
        return {};
    return PermissionDenied();
}

std::error_code CheckReplaceableOrWritable(const std::filesystem::path& file)
{
    struct stat info {};
    struct stat directory {};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || stat(ParentOf(file).c_str(), &directory) != 0)
        return {};
    // The rename: in a sticky directory, only the file's owner, the directory's owner or a process
    // that may act for any owner may take the file's place.
    const uid_t user = geteuid();
    if ((directory.st_mode & S_ISVTX) == 0 || info.st_uid == user || directory.st_uid == user || MayActForAnyOwner())
        return {};
    // The open in place, with O_CREAT as a write to a named file is made: the kernel's rule.
    const int regular = ProtectionSetting("protected_regular");
    if (regular == 0 || info.st_uid == directory.st_uid)
        return {};
    if ((directory.st_mode & S_IWOTH) != 0 || ((directory.st_mode & S_IWGRP) != 0 && regular >= 2))
        return PermissionDenied();
    return {};
}

std::size_t MaxPathLength()
{
    return static_cast<std::size_t>(-1);
}

} // namespace filesystem_ops
