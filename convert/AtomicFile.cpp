#include "AtomicFile.h"

#include <algorithm>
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

struct Destination {
    fs::path path;
    bool throughOpenFile = false;
    std::error_code refused; // a link the system would not follow
};

// Follows the chain of links without requiring its end to exist, so that a dangling link gets its
// file created. Relative links count from the directory that holds them. A link to a file a process
// has open ends the chain: its text is no path, and only the link itself reaches that file. Read here
// rather than by the system (the temporary file goes beside the file, not beside the link), the
// chain must keep the system's own rule for following links (see filesystem_ops::CheckMayFollow),
// or a link that another user planted would lead where the system refuses to go.
Destination FollowLinks(fs::path target)
{
    constexpr int kMaxLinks = 40;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)))
            return {target};
        if (filesystem_ops::IsDescriptorLink(target))
            return {target, true};
        if (std::error_code refused = filesystem_ops::CheckMayFollow(target))
            return {target, false, refused};
        const fs::path text = fs::read_symlink(target, ec);
        if (ec)
            return {target};
        fs::path next = text.is_absolute() ? text : target.parent_path() / text;
        // Whatever its kind: a link that leads to a file although its text names none.
        if (!fs::exists(fs::symlink_status(next, ec)) && fs::exists(fs::status(target, ec)))
            return {target, true};
        target = std::move(next);
    }
    // A loop: left as it is, so that opening it fails with the system's own reason.
    return {target};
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

// Whether `unit` of a name continues a character begun before it: a UTF-8 continuation byte, or the
// second half of a UTF-16 surrogate pair.
template <typename Unit> bool ContinuesACharacter(Unit unit)
{
    if constexpr (sizeof(Unit) == 1)
        return (static_cast<unsigned char>(unit) & 0xC0) == 0x80;
    else
        return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The target's name, cut where needed so that the temporary's name, which adds to it, stays within
// the `limit` of the file system; never inside a character.
fs::path::string_type TemporaryStem(fs::path::string_type name, std::size_t limit)
{
    constexpr std::size_t kAdded = 1 + 1 + 12 + 4; // "." name "." suffix ".tmp"
    if (name.size() + kAdded <= limit)
        return name;
    std::size_t keep = limit > kAdded ? limit - kAdded : 0;
    while (keep > 0 && ContinuesACharacter(name[keep]))
        --keep;
    name.resize(keep);
    return name;
}

// A temporary name no longer than `length` units, for a path that is at the system's limit: "~" and
// random digits.
fs::path::string_type ShortTemporaryName(std::size_t length)
{
    const std::string name = ("~" + RandomSuffix()).substr(0, std::max<std::size_t>(length, 1));
    return fs::path(name).native();
}

fs::path DirectoryOf(const fs::path& file)
{
    fs::path directory = file.parent_path();
    return directory.empty() ? fs::path(".") : directory;
}

// The directory, not the disk, stands in the way: it does not let this user's temporary file take
// the target's place.
bool RenameRefused(const std::error_code& error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::device_or_resource_busy || error == std::errc::cross_device_link;
}

} // namespace

AtomicFile::AtomicFile(fs::path target)
{
    Destination destination = FollowLinks(std::move(target));
    m_target = std::move(destination.path);
    m_throughOpenFile = destination.throughOpenFile;
    m_linkRefused = destination.refused;
}

AtomicFile::~AtomicFile()
{
    closeFile();
    discardTemporary();
}

bool AtomicFile::open()
{
    m_error = m_linkRefused;
    m_kept.clear();
    if (m_error)
        return false;
    if (m_throughOpenFile) {
        // One of this process's own files (/dev/stdout): written through that descriptor, so that
        // what it writes lands where the shell's next write will follow it.
        if (const std::optional<int> descriptor = filesystem_ops::OwnDescriptor(m_target)) {
            m_file = OpenDuplicate(*descriptor, m_error);
            m_syncOnCommit = false;
            return m_file != nullptr;
        }
        // Another process's: written after what is there, as its writes would be (a shell's ">>").
        return openInPlace("ab", false);
    }
    std::error_code ec;
    const fs::file_status status = StatusOf(m_target, ec);
    if (ec && status.type() != fs::file_type::not_found) {
        m_error = ec;
        return false;
    }
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status))
        return openInPlace("wb", false);
    // Writing is all the user must be allowed; a target that may not be read is replaced as well.
    if (exists) {
        m_error = CheckWritable(m_target);
        if (!m_error)
            m_error = filesystem_ops::CheckReplaceableOrWritable(m_target);
        if (m_error)
            return false;
    }

    if (createTemporary()) {
        if (exists) {
            if (std::error_code copied = filesystem_ops::CopyOwnerAndPermissions(m_file, m_temporary, m_target)) {
                m_error = copied;
                closeFile();
                discardTemporary();
                return false;
            }
        }
        return true;
    }
    // The user may change the file but not its directory. Only a refusal of the directory counts:
    // where the disk or the quota is full the write in place would most likely fail as well, after
    // the earlier statement was already lost.
    const bool directoryRefused =
        m_error == std::errc::permission_denied || m_error == std::errc::operation_not_permitted;
    if (exists && directoryRefused)
        return openInPlace("wb", true);
    return false;
}

bool AtomicFile::openInPlace(const char* mode, bool syncOnCommit)
{
    m_file = OpenFile(m_target, mode, m_error);
    if (m_file == nullptr)
        return false;
    m_syncOnCommit = syncOnCommit;
    return true;
}

bool AtomicFile::createTemporary()
{
    const fs::path directory = DirectoryOf(m_target);
    // The target's name, hidden and made unique, says whose the temporary file is.
    const fs::path::string_type name = m_target.filename().native();
    const fs::path::string_type stem = TemporaryStem(name, filesystem_ops::MaxNameLength(directory));
    // Where the system limits a path's length (Windows without long paths), a statement that fits must
    // not fail because its temporary file's longer name would not: a name no longer than its own.
    const std::size_t temporaryLength = (directory / name).native().size() - name.size() + stem.size() + 18;
    if (temporaryLength > filesystem_ops::MaxPathLength())
        return createTemporaryNamed(directory, ShortTemporaryName(name.size()), true);
    if (createTemporaryNamed(directory, stem))
        return true;
    // A file system may count its limit in bytes where the name was cut in characters (Wine on a
    // Linux file system, a Samba share), or refuse long names below the limit it reports. A name that
    // the target may have must not fail for the temporary's sake: a short name of this program's own
    // is tried as well.
    const fs::path::string_type shortStem = fs::path("zumbrel").native();
    return stem != shortStem && createTemporaryNamed(directory, shortStem);
}

// Tries names made of `stem` until one is created; gives up at the first failure other than a name
// that is taken.
bool AtomicFile::createTemporaryNamed(const fs::path& directory, const fs::path::string_type& stem, bool whole)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path name = ".";
        name += stem;
        name += "." + RandomSuffix() + ".tmp";
        if (whole)
            name = attempt == 0 ? stem : ShortTemporaryName(stem.size());
        const fs::path candidate = directory / name;
        // The handlers are in place before the file exists, and no interruption comes between its
        // creation and its watching.
        DeferInterrupts deferred;
        m_file = CreateNewFile(candidate, m_error);
        if (m_file != nullptr) {
            m_temporary = candidate;
            m_removeOnInterrupt.emplace(m_temporary);
            m_syncOnCommit = true;
            return true;
        }
        if (m_error != std::errc::file_exists)
            return false;
    }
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
    m_error = Step(WriteStep::Replace);
    if (m_error || !ReplaceWith(m_temporary, m_target, m_error)) {
        // The whole statement is written; only putting it in the target's place was refused. The
        // user may still write the target itself.
        if (RenameRefused(m_error))
            return overwriteTarget();
        discardTemporary();
        return false;
    }
    m_removeOnInterrupt.reset();
    m_temporary.clear();
    // The new file is in place whatever this says: a directory that cannot be synced is no reason
    // to report the write as failed.
    if (!Step(WriteStep::SyncDirectory))
        filesystem_ops::SyncDirectory(DirectoryOf(m_target));
    return true;
}

// Writes the finished temporary file over the target, then removes it. Interruptions wait meanwhile:
// the copy is local and short, and cut in half it would leave the target cut short. Should it fail
// all the same once the target was changed (an I/O error), the temporary file is the only whole copy
// of the new content: it is kept, and named by kept().
bool AtomicFile::overwriteTarget()
{
    DeferInterrupts deferred;
    bool changed = false;
    m_error = OverwriteWith(m_temporary, m_target, changed, m_stepCheck);
    if (!m_error) {
        discardTemporary();
        return true;
    }
    if (changed) {
        m_removeOnInterrupt.reset();
        m_kept = std::move(m_temporary);
        m_temporary.clear();
    } else {
        discardTemporary();
    }
    return false;
}

std::error_code AtomicFile::Step(WriteStep step) const
{
    return m_stepCheck ? m_stepCheck(step) : std::error_code();
}

std::error_code AtomicFile::closeFile()
{
    if (m_file == nullptr)
        return std::make_error_code(std::errc::bad_file_descriptor);
    std::error_code error;
    errno = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        error = LastError();
    else if (m_syncOnCommit) {
        error = m_temporary.empty() ? std::error_code() : Step(WriteStep::SyncTemporary);
        if (!error)
            error = filesystem_ops::SyncFile(m_file);
    }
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
    // Watched until it is gone: an interruption just before would still remove it.
    m_removeOnInterrupt.reset();
    m_temporary.clear();
}
