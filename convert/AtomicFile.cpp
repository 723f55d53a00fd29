#include "AtomicFile.h"

#include <cerrno>
#include <random>
#include <string>

#include "platform/FileSystem.h"
#include "platform/OpenFile.h"

namespace fs = std::filesystem;

namespace {

std::error_code LastError()
{
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

// Follows the chain of links without requiring its end to exist, so that a dangling link gets its
// file created. Relative links count from the directory that holds them.
fs::path ResolveLinks(fs::path target)
{
    constexpr int kMaxLinks = 40;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)))
            return target;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec)
            return target;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    // A loop: left as it is, so that opening it fails with the system's own reason.
    return target;
}

bool CanWriteExisting(const fs::path& target, std::error_code& error)
{
    // Opening for update neither truncates nor touches the file.
    errno = 0;
    std::FILE* probe = OpenFile(target, "r+b");
    if (probe == nullptr) {
        error = LastError();
        return false;
    }
    std::fclose(probe);
    return true;
}

std::string RandomSuffix()
{
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t bits = generator();
    std::string suffix;
    for (int i = 0; i < 12; ++i, bits >>= 4)
        suffix += kHex[bits & 15];
    return suffix;
}

fs::path DirectoryOf(const fs::path& file)
{
    fs::path directory = file.parent_path();
    return directory.empty() ? fs::path(".") : directory;
}

} // namespace

AtomicFile::AtomicFile(fs::path target) : m_target(ResolveLinks(std::move(target))) {}

AtomicFile::~AtomicFile()
{
    closeFile();
    discardTemporary();
}

bool AtomicFile::open()
{
    m_error.clear();
    std::error_code ec;
    const fs::file_status status = StatusOf(m_target, ec);
    if (ec && status.type() != fs::file_type::not_found) {
        m_error = ec;
        return false;
    }
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status))
        return openInPlace(false);
    if (exists && !CanWriteExisting(m_target, m_error))
        return false;

    if (createTemporary()) {
        if (exists) {
            if (std::error_code copied = filesystem_ops::CopyOwnerAndMode(m_file, m_target)) {
                m_error = copied;
                closeFile();
                discardTemporary();
                return false;
            }
        }
        return true;
    }
    // The user may change the file but not its directory. Writing in place gives up the whole-or-
    // nothing guarantee: a failure or a power loss part way leaves the target cut short, and the
    // earlier content is gone from the moment it is opened. Only a refusal of the directory counts:
    // where the disk or the quota is full the write in place would most likely fail as well, after
    // the earlier statement was already lost.
    const bool directoryRefused =
        m_error == std::errc::permission_denied || m_error == std::errc::operation_not_permitted;
    if (exists && directoryRefused)
        return openInPlace(true);
    return false;
}

bool AtomicFile::openInPlace(bool syncOnCommit)
{
    errno = 0;
    m_file = OpenFile(m_target, "wb");
    if (m_file == nullptr) {
        m_error = LastError();
        return false;
    }
    m_error.clear();
    m_syncOnCommit = syncOnCommit;
    return true;
}

bool AtomicFile::createTemporary()
{
    const fs::path directory = DirectoryOf(m_target);
    // The temporary name adds to the target's; the target's part is cut so that the whole stays
    // within what the file system allows for one name.
    constexpr std::size_t kAdded = 1 + 1 + 12 + 4; // "." name "." suffix ".tmp"
    const std::size_t limit = filesystem_ops::MaxNameLength(directory);
    fs::path::string_type base = m_target.filename().native();
    if (base.size() + kAdded > limit)
        base.resize(limit > kAdded ? limit - kAdded : 0);

    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path name = ".";
        name += base;
        name += "." + RandomSuffix() + ".tmp";
        m_temporary = directory / name;
        errno = 0;
        m_file = CreateNewFile(m_temporary);
        if (m_file != nullptr) {
            m_syncOnCommit = true;
            return true;
        }
        m_error = LastError();
        if (m_error != std::errc::file_exists)
            break;
    }
    m_temporary.clear();
    return false;
}

bool AtomicFile::commit()
{
    m_error = closeFile();
    if (m_error) {
        discardTemporary();
        return false;
    }
    if (m_temporary.empty())
        return true;
    if (!ReplaceWith(m_temporary, m_target, m_error)) {
        discardTemporary();
        return false;
    }
    m_temporary.clear();
    // The new file is in place whatever this says: a directory that cannot be synced is no reason
    // to report the write as failed.
    filesystem_ops::SyncDirectory(DirectoryOf(m_target));
    return true;
}

std::error_code AtomicFile::closeFile()
{
    if (m_file == nullptr)
        return std::make_error_code(std::errc::bad_file_descriptor);
    std::error_code error;
    errno = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        error = LastError();
    else if (m_syncOnCommit)
        error = filesystem_ops::SyncFile(m_file);
    errno = 0;
    if (std::fclose(m_file) != 0 && !error)
        error = LastError();
    m_file = nullptr;
    return error;
}

void AtomicFile::discardTemporary()
{
    if (m_temporary.empty())
        return;
    std::error_code ec;
    fs::remove(m_temporary, ec);
    m_temporary.clear();
}
