#include "FileSystem.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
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

std::error_code CopyOwnerAndMode(std::FILE* file, const std::filesystem::path& original)
{
    struct stat info {};
    if (stat(original.c_str(), &info) != 0)
        return LastError();
    const int fd = fileno(file);
    // Only root may give a file away; an ordinary user may still keep the group, when a member of it.
    // Where neither is allowed the file stays the writer's, as any file it creates would.
    if (fchown(fd, info.st_uid, info.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
    }
    // After the owner: changing the owner may clear set-id bits.
    if (fchmod(fd, info.st_mode & 07777) != 0)
        return LastError();
    return {};
}

} // namespace filesystem_ops
