#include "AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>

#include "platform/OpenFile.h"
#include "platform/SystemError.h"

namespace fs = std::filesystem;
using filesystem_ops::FileKind;

namespace {

// Random characters for a temporary file's name: digits and lower-case letters, which no file system
// folds, after "~", which a short name begins with.
constexpr std::string_view kNameCharacters = "~0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kRandomLength = 12;

std::mt19937_64& Generator()
{
    static std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

std::string RandomCharacters(std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += kNameCharacters[1 + Generator()() % (kNameCharacters.size() - 1)];
    return text;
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

// "." name "." random ".tmp": the added length.
constexpr std::size_t kAdded = 1 + 1 + kRandomLength + 4;

// The target's name, cut where needed so that the temporary's name, which adds to it, stays within
// the `limit` of the file system; never inside a character.
fs::path::string_type TemporaryStem(fs::path::string_type name, std::size_t limit)
{
    if (name.size() + kAdded <= limit)
        return name;
    std::size_t keep = limit > kAdded ? limit - kAdded : 0;
    while (keep > 0 && ContinuesACharacter(name[keep]))
        --keep;
    name.resize(keep);
    return name;
}

fs::path DirectoryOf(const fs::path& file)
{
    fs::path directory = file.parent_path();
    return directory.empty() ? fs::path(".") : directory;
}

// The length of `directory` with a separator after it, as the system sees it: a relative path counts
// from the current directory.
std::size_t FullLength(const fs::path& directory)
{
    std::error_code ec;
    const fs::path full = fs::absolute(directory, ec);
    return ((ec ? directory : full) / "").native().size();
}

} // namespace

AtomicFile::AtomicFile(fs::path target) : m_given(std::move(target)) {}

AtomicFile::~AtomicFile()
{
    closeFile();
    discardTemporary();
}

AtomicFile::Strategy AtomicFile::StrategyFor(FileKind kind)
{
    switch (kind) {
    case FileKind::Missing:
    case FileKind::Regular:
        return Strategy::Replace;
    case FileKind::Other:
        return Strategy::WriteAsIs;
    case FileKind::OwnOpenFile:
        return Strategy::OwnDescriptor;
    case FileKind::OthersOpenFile:
        return Strategy::AppendToOpenFile;
    }
    return Strategy::WriteAsIs;
}

bool AtomicFile::open()
{
    m_replaceRefused = false;
    m_final = filesystem_ops::FindFinalFile(m_given, m_error);
    if (m_final.created)
        m_removeCreated.emplace(m_final.path);
    if (m_error)
        return false;
    m_strategy = StrategyFor(m_final.kind);
    switch (m_strategy) {
    case Strategy::WriteAsIs:
        m_file.reset(OpenFile(m_given, "wb", m_error));
        break;
    case Strategy::OwnDescriptor:
        // What it writes lands where the shell's next write will follow it.
        m_file.reset(OpenDuplicate(m_final.ownDescriptor, m_error));
        break;
    case Strategy::AppendToOpenFile:
        m_file.reset(OpenFile(m_given, "ab", m_error));
        break;
    case Strategy::Replace:
        // Writing is all the user must be allowed; a target that may not be read is replaced as well.
        if (m_final.kind == FileKind::Regular && !m_final.created && !filesystem_ops::MayWrite(m_final, m_error))
            return false;
        if (!createTemporary())
            return false;
        m_error = Step(WriteStep::GiveRights);
        if (!m_error && m_final.kind == FileKind::Regular)
            filesystem_ops::GiveRightsOf(m_final, m_file.get(), m_error);
        if (m_error) {
            closeFile();
            discardTemporary();
            return false;
        }
        return true;
    }
    return m_file != nullptr;
}

bool AtomicFile::createTemporary()
{
    const fs::path directory = DirectoryOf(m_final.path);
    // The target's name, hidden and made unique, says whose the temporary file is.
    const fs::path::string_type name = m_final.path.filename().native();
    const fs::path::string_type stem = TemporaryStem(name, filesystem_ops::MaxNameLength(directory));
    // Where the system limits a path's length (Windows without long paths), a statement that fits must
    // not fail because its temporary file's longer name would not: a shorter name, "~" or a random
    // character first, so that the tries cannot all meet a name that is taken.
    const std::size_t limit = filesystem_ops::MaxPathLength();
    const std::size_t folder = limit != static_cast<std::size_t>(-1) ? FullLength(directory) : 0;
    if (folder + stem.size() + kAdded > limit) {
        // What the limit leaves; a statement past it already (which the system may yet take) gets a
        // name no longer than its own.
        const std::size_t left = limit > folder ? limit - folder : 0;
        const std::size_t room = std::min(std::max(left, name.size()), 1 + kRandomLength);
        const std::size_t start = Generator()() % kNameCharacters.size();
        for (std::size_t attempt = 0; attempt < kNameCharacters.size(); ++attempt) {
            const std::string short_ =
                kNameCharacters[(start + attempt) % kNameCharacters.size()] + RandomCharacters(room - 1);
            if (createTemporaryNamed(directory / short_) || m_error != std::errc::file_exists)
                return m_file != nullptr;
        }
        return false;
    }
    const auto named = [&](const fs::path::string_type& base) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            fs::path temporary = ".";
            temporary += base;
            temporary += "." + RandomCharacters(kRandomLength) + ".tmp";
            if (createTemporaryNamed(directory / temporary) || m_error != std::errc::file_exists)
                return m_file != nullptr;
        }
        return false;
    };
    if (named(stem))
        return true;
    // A file system may count its limit in bytes where the name was cut in characters (Wine on a
    // Linux file system, a Samba share), or refuse long names below the limit it reports. A name that
    // the target may have must not fail for the temporary's sake: a short name of this program's own
    // is tried as well.
    const fs::path::string_type shortStem = fs::path("zumbrel").native();
    return stem != shortStem && named(shortStem);
}

// Creates the temporary file `path`, watched from the moment it exists: the handlers are in place
// before, and no interruption comes between its creation and its watching.
bool AtomicFile::createTemporaryNamed(const fs::path& path)
{
    DeferInterrupts deferred;
    // Private where it replaces a file, whose rights it is given next; a new statement gets what any
    // new file there gets.
    m_file.reset(CreateNewFile(path, m_final.kind == FileKind::Regular, m_error));
    if (m_file == nullptr)
        return false;
    m_temporary = path;
    m_removeTemporary.emplace(m_temporary);
    return true;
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
    // From here the target's name is the new statement's: no interruption removes it.
    m_removeCreated.reset();
    m_error = Step(WriteStep::Replace);
    if (m_error || !ReplaceWith(m_temporary, m_final.path, m_error)) {
        m_replaceRefused = true;
        discardTemporary();
        return false;
    }
    m_removeTemporary.reset();
    m_temporary.clear();
    m_final.created = false;
    // The new file is in place whatever this says: a directory that cannot be synced is no reason
    // to report the write as failed.
    std::error_code ignored;
    if (!Step(WriteStep::SyncDirectory))
        filesystem_ops::SyncDirectory(DirectoryOf(m_final.path), ignored);
    return true;
}

std::error_code AtomicFile::Step(WriteStep step) const
{
    return m_stepCheck ? m_stepCheck(step) : std::error_code();
}

std::error_code AtomicFile::closeFile()
{
    std::FILE* file = m_file.release();
    if (file == nullptr)
        return std::make_error_code(std::errc::bad_file_descriptor);
    std::error_code error;
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file))
        error = CRuntimeError();
    else if (!m_temporary.empty()) {
        error = Step(WriteStep::SyncTemporary);
        if (!error)
            filesystem_ops::SyncFile(file, error);
    }
    errno = 0;
    if (std::fclose(file) != 0 && !error)
        error = CRuntimeError();
    return error;
}

// Removes the temporary file, and the file made for a dangling link, of a write that did not finish.
void AtomicFile::discardTemporary()
{
    if (!m_temporary.empty()) {
        std::error_code ec;
        fs::remove(m_temporary, ec);
        // Watched until it is gone: an interruption just before would still remove it.
        m_removeTemporary.reset();
        m_temporary.clear();
    }
    if (m_final.created) {
        filesystem_ops::RemoveCreated(m_final);
        m_removeCreated.reset();
        m_final.created = false;
    }
}
