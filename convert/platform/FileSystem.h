#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

// The questions put to the file system beyond what the standard library asks, one implementation per
// platform. Errors as in platform/SystemError.h: `ec` holds the reason of a failure and is cleared on
// success.
namespace filesystem_ops {

// True when this process may create files in the existing directory `dir`, as far as the system's
// access rules tell before trying. False for a missing directory, a read-only file system, or a
// directory whose permissions (on Windows: access control list) do not let this user add files.
bool IsDirectoryWritable(const std::filesystem::path& dir);

// What a path given for writing leads to.
enum class FileKind {
    Missing,        // nothing yet: a file of that name is created
    Regular,        // a regular file
    Other,          // a device, a pipe, a terminal, a socket, a folder
    OwnOpenFile,    // one of this process's open files (Linux's /proc/self/fd/N, where /dev/stdout leads)
    OthersOpenFile, // another process's open file (/proc/PID/fd/N)
};

// The file a path leads to once the system has followed its links, by its own rules (Linux's
// fs.protected_symlinks, the limit of 40 links): held open, so that its rights are read from the file
// found and not from whatever the name leads to later. The file of a dangling link is created, empty,
// as a write through the link would create it (`created`); whoever then fails removes it with
// RemoveCreated. On Windows the path is taken as it is.
class FinalFile {
public:
    FinalFile() = default;
    ~FinalFile();
    FinalFile(FinalFile&& other) noexcept;
    FinalFile& operator=(FinalFile&& other) noexcept;

    FileKind kind = FileKind::Missing;
    std::filesystem::path path; // the file itself, in the folder that holds it
    int ownDescriptor = -1;     // OwnOpenFile: the number of this process's descriptor
    bool created = false;       // the empty file of a dangling link
    int handle = -1;            // POSIX: a descriptor of the file (O_PATH), closed with it
};
FinalFile FindFinalFile(const std::filesystem::path& given, std::error_code& ec);

// Whether this process may write the existing file `file`, asked of the system's access rules (POSIX:
// faccessat with the effective user; Windows: the read-only attribute) without opening it. Returns
// false with the reason when it may not.
bool MayWrite(const FinalFile& file, std::error_code& ec);

// Gives the new file `file` what `original` has that decides who may use it, through the open file
// and never by name, so that no other file can receive it: its owner and group, as far as this
// process may set them, its mode with the access control list that extends it, and the other
// extended attributes a copy keeps (as `cp -a` does; those this process may not set are left out).
// On Windows a new file takes the permissions its folder passes on, as the file it replaces most
// likely did: nothing to do.
bool GiveRightsOf(const FinalFile& original, std::FILE* file, std::error_code& ec);

// Removes the file that FindFinalFile created for a dangling link, if it is still that empty file.
void RemoveCreated(const FinalFile& file);

// The size of the open `file` when it is a regular file; nothing for a directory, a pipe or a
// device, whose reported size means nothing.
std::optional<std::uint64_t> RegularFileSize(std::FILE* file);

// The longest name, in the platform's path units, that one entry of `directory` may have.
std::size_t MaxNameLength(const std::filesystem::path& directory);

// The longest path, in the platform's path units, that this process may give the system: on Windows
// 259 characters unless long paths are enabled for it; no limit of note elsewhere.
std::size_t MaxPathLength();

// Makes the bytes of `file`, already flushed from its stdio buffer, durable on disk.
bool SyncFile(std::FILE* file, std::error_code& ec);

// Makes the entries of `directory` durable, so that a file renamed into it stays there after a
// power loss.
bool SyncDirectory(const std::filesystem::path& directory, std::error_code& ec);

} // namespace filesystem_ops
