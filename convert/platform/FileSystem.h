#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <system_error>

// The file-system calls that AtomicFile needs beyond the standard library, one implementation per
// platform. Each returns the reason of the call that failed, or an empty error_code.
namespace filesystem_ops {

// The longest name, in the platform's path units, that one entry of `directory` may have.
std::size_t MaxNameLength(const std::filesystem::path& directory);

// Makes the bytes of `file`, already flushed from its stdio buffer, durable on disk.
std::error_code SyncFile(std::FILE* file);

// Makes the entries of `directory` durable, so that a file renamed into it stays there after a
// power loss.
std::error_code SyncDirectory(const std::filesystem::path& directory);

// Gives `file` the permissions of the existing file `original` and, as far as this process may, its
// owner and group, so that replacing a file does not change who can read it.
std::error_code CopyOwnerAndMode(std::FILE* file, const std::filesystem::path& original);

} // namespace filesystem_ops
