#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "Transaction.h"

// The questions put to the file system beyond what the standard library asks, one implementation per
// platform. Errors as in platform/SystemError.h: `ec` holds the reason of a failure and is cleared on
// success.
namespace filesystem_ops {

// True when this process may create files in the existing directory `dir`, as far as the system's
// access rules tell before trying. False for a missing directory, a read-only file system, or a
// directory whose permissions (on Windows: access control list) do not let this user add files.
bool IsDirectoryWritable(const std::filesystem::path& dir);

// The size of the open `file` when it is a regular file; nothing for a directory, a pipe or a
// device, whose reported size means nothing.
std::optional<std::uint64_t> RegularFileSize(std::FILE* file);

// Which file the open `file` is, whatever its name, when it is a regular file.
std::optional<FileIdentity> IdentityOf(std::FILE* file);

// The descriptor that `path` names as a shell's redirection names the process's own streams (POSIX:
// "/dev/stdin", "/dev/stdout", "/dev/stderr", "/dev/fd/N", "/proc/self/fd/N"), by the name alone;
// nothing for any other name, and on Windows.
std::optional<int> OwnStreamNamed(const std::filesystem::path& path);

// A stream that writes through a duplicate of this process's descriptor `descriptor`, where it would
// write: at the offset the two share, or at the end where it appends; never emptied. Refused
// (std::errc::bad_file_descriptor) for a descriptor that is not open, or open only for reading.
std::FILE* OpenOwnStream(int descriptor, std::error_code& ec);

// What stands at a path given for writing, once the system has followed its links.
enum class FileKind {
    Missing, // nothing yet
    Regular, // a regular file
    Other,   // a device, a pipe, a terminal, a socket, a folder
};

// The folder a file is written into, held open, with the file's name in it: the file itself, beside
// which a new one is made and renamed over it. Found as the system finds the file: the path is
// opened by the system's own rules (the protection of links in shared folders, the limit of 40);
// where it names a link, each link's own text says which folder holds the file, and the file found
// there must be the one the system opened. Works on folders of any depth. On Windows the path is taken
// as it is and the calls go by name.
class WriteFolder {
public:
    WriteFolder();
    ~WriteFolder();
    WriteFolder(const WriteFolder&) = delete;
    WriteFolder& operator=(const WriteFolder&) = delete;

    // Finds what `given` leads to and opens its folder. Fails with the system's reason (a folder on
    // the way missing, a loop of links); a file that is not there is no failure (Missing).
    bool open(const std::filesystem::path& given, std::error_code& ec);

    FileKind kind() const { return m_kind; }
    const std::filesystem::path::string_type& name() const { return m_name; }
    // Regular: which file it is.
    FileIdentity identity() const { return m_identity; }

    // Whether this user may add files to the folder (POSIX: faccessat as the process acts, with
    // access control lists and read-only mounts). On Windows the creation of the new file answers.
    bool mayAddFiles(std::error_code& ec) const;
    // Regular: whether this user may write the file itself (POSIX: faccessat; Windows: the read-only
    // attribute).
    bool mayWriteFile(std::error_code& ec) const;
    // Regular: whether the file is a mount point (statx's mount root, or another device than its
    // folder's); never on Windows.
    bool isMountPoint() const;
    // Regular: whether the file belongs to another user, whom a new file of this process could not
    // be given (it is not root); never on Windows, where a new file takes its folder's permissions.
    bool belongsToAnother() const;

    // Regular: reads what decides who may use the file (owner, group, mode, access control list, the
    // extended attributes a copy keeps), to be given to the new file with giveRights. Nothing on
    // Windows.
    bool readRights(std::error_code& ec);

    // Removes this folder's files whose names `ours` accepts that no running write holds: POSIX: a
    // regular file this process may open, lock at once, and that is not brand new; Windows: a file
    // the system lets it delete. Errors are no reason to stop: such a file stays.
    void removeStale(bool (*ours)(const std::filesystem::path::string_type& name));

    // Creates `name` in the folder, exclusively (refused with std::errc::file_exists when anything is
    // there, even a dangling link), private to this user (POSIX: mode 0600) and held: locked on POSIX
    // until closed, not to be deleted on Windows while open.
    std::FILE* create(const std::filesystem::path::string_type& name, std::error_code& ec);

    // Gives the open new file what readRights read, through its descriptor; what its file system
    // cannot hold (ENOSYS, ENOTSUP, EPERM of FAT, exFAT, FUSE) it goes without, as cp does.
    bool giveRights(std::FILE* file, std::error_code& ec) const;

    // Renames `from`, of this folder, over the file, and closes `file`, the open `from`: on POSIX
    // after the rename, so that it is held until it has its place; on Windows before, which does not
    // rename an open file, waiting out another program's hold on the target.
    bool replace(const std::filesystem::path::string_type& from, std::FILE* file, std::error_code& ec);
    void remove(const std::filesystem::path::string_type& name);

    // Makes the folder's entries durable (Windows: the rename was written through). Fails where the
    // folder cannot be opened for it (POSIX: a folder the user may write but not read).
    bool sync(std::error_code& ec) const;

    // The longest name that one entry of the folder may have, in the platform's path units.
    std::size_t maxNameLength() const;

private:
    struct Rights;
    FileKind m_kind = FileKind::Missing;
    FileIdentity m_identity;
    std::filesystem::path m_folderPath; // as the calls can use it: relative where given so
    std::filesystem::path::string_type m_name;
    int m_folder = -1; // POSIX: the folder (O_PATH)
    int m_file = -1;   // POSIX: the file, as the system opened it (O_PATH)
    unsigned m_owner = 0;
    std::unique_ptr<Rights> m_rights;
};

// Makes the bytes of `file`, already flushed from its stdio buffer, durable on disk.
bool SyncFile(std::FILE* file, std::error_code& ec);

} // namespace filesystem_ops
