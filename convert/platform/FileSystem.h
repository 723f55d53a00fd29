#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

// The questions put to the file system beyond what the standard library asks, one implementation per
// platform. Those that can fail return the reason of the call that failed, or an empty error_code.
namespace filesystem_ops {

// True when this process may create files in the existing directory `dir`, as far as the system's
// access rules tell before trying. False for a missing directory, a read-only file system, or a
// directory whose permissions (on Windows: access control list) do not let this user add files.
bool IsDirectoryWritable(const std::filesystem::path& dir);

// True when the symbolic link `link` is one that the system makes for a file a process has open,
// rather than one that names a path: Linux's /proc/PID/fd/N, where /dev/stdout and /dev/fd/N lead.
// Its text is no path to follow ("pipe:[1234]" for a pipe, the name a file had when it was opened);
// opening the link itself reaches the open file.
bool IsDescriptorLink(const std::filesystem::path& link);

// The number of this process's own open file that the link `link` is, as /dev/stdout, /dev/stderr,
// /dev/fd/N and /proc/self/fd/N are on Linux; nothing for any other path.
std::optional<int> OwnDescriptor(const std::filesystem::path& link);

// The size of the open `file` when it is a regular file; nothing for a directory, a pipe or a
// device, whose reported size means nothing.
std::optional<std::uint64_t> RegularFileSize(std::FILE* file);

// The longest name, in the platform's path units, that one entry of `directory` may have.
std::size_t MaxNameLength(const std::filesystem::path& directory);

// Makes the bytes of `file`, already flushed from its stdio buffer, durable on disk.
std::error_code SyncFile(std::FILE* file);

// Makes the entries of `directory` durable, so that a file renamed into it stays there after a
// power loss.
std::error_code SyncDirectory(const std::filesystem::path& directory);

// Gives `file`, open at `path`, what the existing file `original` has that decides who may use it, so that replacing a
// file changes nothing about that: its owner and group, as far as this process may set them, and its
// permissions, with the access control list that extends them; besides, the other extended
// attributes that a copy keeps (as `cp -a` does; those this process may not set are left out). On
// Windows a new file takes the permissions its folder passes on, as the file it replaces most likely
// did: nothing to do.
std::error_code CopyOwnerAndPermissions(std::FILE* file, const std::filesystem::path& path,
                                        const std::filesystem::path& original);

// Whether the system follows the symbolic link `link` for this process. Linux, with
// fs.protected_symlinks set (the default), refuses to follow a link in a sticky directory that
// everyone may write unless the link belongs to the follower or to the directory's owner: a link
// planted in /tmp by another user leads nowhere. The reason ("Permission denied") when it does not
// follow it; nothing elsewhere.
std::error_code CheckMayFollow(const std::filesystem::path& link);

// Whether the existing regular file `file` can be neither replaced nor written in place by this
// process, which is known before anything is written: its directory is sticky and will not let
// another file take the place of a file of another user, and the system's protection of files in
// such directories (Linux's fs.protected_regular) will refuse to open it for writing. The reason
// ("Permission denied") then; nothing otherwise, nor on Windows.
std::error_code CheckReplaceableOrWritable(const std::filesystem::path& file);

// The longest path, in the platform's path units, that this process may give the system: on Windows
// 259 characters unless long paths are enabled for it; no limit of note elsewhere.
std::size_t MaxPathLength();

} // namespace filesystem_ops
