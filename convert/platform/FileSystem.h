#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "Transaction.h"

// The questions put to the file system beyond what the standard library asks, one implementation per
// platform. Errors as in platform/SystemError.h.
namespace filesystem_ops {

// Whether this process may create files in the existing directory `dir`, as far as the system's access
// rules tell (false for a missing directory, a read-only file system, a folder this user may not add to).
bool IsDirectoryWritable(const std::filesystem::path& dir);

// The size of the open `file`, and which file it is whatever its name, when it is a regular file (the
// size of a pipe or a device means nothing).
std::optional<std::uint64_t> RegularFileSize(std::FILE* file);
std::optional<FileIdentity> IdentityOf(std::FILE* file);

// The process's own descriptor that `path` names, by the name alone, as bash's redirections name them
// (POSIX: "/dev/stdin", "/dev/stdout", "/dev/stderr", "/dev/fd/N", "/proc/self/fd/N").
std::optional<int> OwnStreamNamed(const std::filesystem::path& path);

// A stream through a duplicate of `descriptor`, writing where it would (at the offset the two share,
// or the end where it appends), never emptying it. std::errc::bad_file_descriptor where it is not
// open, std::errc::permission_denied where it is open only for reading.
std::FILE* OpenOwnStream(int descriptor, std::error_code& ec);

// What a path given for writing leads to; Other: a device, pipe, terminal, socket or folder.
enum class FileKind { Missing, Regular, Other };

// Why the system would not let a new file take a file's place, known before it is made.
enum class WriteRefusal {
    None,
    FolderNotWritable, // this user may not add a file to the folder
    ReadOnly,          // the file is one this user may not write
    MountPoint,        // the file is a mount point, which a rename cannot replace
    AnotherUsersFile,  // the file is another user's, and a new one could not be theirs
    InputFile,         // the file is one that the new one is made from
    StandardInput,     // the name is standard input's
    ReadOnlyStream,    // the name is a descriptor's open only for reading
    InUse,             // another write of the file is under way
};

// The folder a file is written into, held open, and the file's name in it, found as the system finds
// the file: the path is opened by its own rules (links in shared folders, at most 40); where it names
// a link, each link's text says which folder holds the file, which must be the one the system opened.
// A folder of any depth is reached. On Windows the path is taken as it is, the calls go by name.
class WriteFolder {
public:
    WriteFolder() = default;
    ~WriteFolder();
    WriteFolder(const WriteFolder&) = delete;
    WriteFolder& operator=(const WriteFolder&) = delete;
    // Finds what `given` leads to and opens its folder; a file that is not there yet is no failure.
    bool open(const std::filesystem::path& given, std::error_code& ec);
    FileKind kind() const { return m_kind; }
    FileIdentity identity() const { return m_identity; } // Regular
    const std::filesystem::path::string_type& name() const { return m_name; }

    // Why a new file may not take the file's place (or its name's), asked without opening or making
    // anything: POSIX faccessat as the process acts, statx's mount root or the folder's device, the
    // owner where not root; Windows the read-only attribute. A failure to ask sets `ec`.
    WriteRefusal refusal(std::error_code& ec) const;

    // Removes the folder's files whose names `ours` accepts that no running write holds: POSIX those
    // it may open and lock at once and that are not brand new; Windows those it may delete.
    void removeStale(bool (*ours)(const std::filesystem::path::string_type& name));

    // Creates `name` exclusively (std::errc::file_exists for anything there, even a dangling link),
    // private (POSIX: 0600) and held: locked until closed (POSIX), not deleted while open (Windows).
    std::FILE* create(const std::filesystem::path::string_type& name, std::error_code& ec);

    // Gives the new `file`, through its descriptor, the file's owner and group (as far as the process
    // may), mode, access control list and the attributes a copy keeps, less what its file system cannot
    // hold (ENOSYS, ENOTSUP, EPERM: FAT, exFAT, FUSE), as cp does. Windows: the folder's permissions.
    bool giveRights(std::FILE* file, std::error_code& ec) const;

    // Renames `from` over the file and closes `file`, the open `from`: after the rename on POSIX, so
    // that it is held until in place; before it on Windows, waiting out another program's hold.
    bool replace(const std::filesystem::path::string_type& from, std::FILE* file, std::error_code& ec);
    void remove(const std::filesystem::path::string_type& name);

    // Makes the folder's entries durable (Windows: the rename was written through). Fails where it
    // cannot be opened for that (a folder the user may write but not read).
    bool sync(std::error_code& ec) const;

    std::size_t maxNameLength() const; // of an entry, in the platform's path units

private:
    FileKind m_kind = FileKind::Missing;
    FileIdentity m_identity;
    std::filesystem::path m_folderPath; // relative where it was given so
    std::filesystem::path::string_type m_name;
    int m_folder = -1; // POSIX: the folder (O_PATH)
    int m_file = -1;   // POSIX: the file, as the system opened it (O_PATH)
    unsigned m_owner = 0;
};

// Makes the bytes of `file`, already flushed from its stdio buffer, durable on disk.
bool SyncFile(std::FILE* file, std::error_code& ec);

} // namespace filesystem_ops
