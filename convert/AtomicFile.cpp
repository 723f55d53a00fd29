#include "AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/Catalogue.h"
#include "platform/OpenFile.h"
#include "platform/SystemError.h"

namespace fs = std::filesystem;
using filesystem_ops::FileKind;

namespace {

const fs::path::string_type& Suffix()
{
    static const fs::path::string_type suffix = fs::path(".zumbrel.tmp").native();
    return suffix;
}

// A temporary file of this program's: "." NAME ".zumbrel.tmp".
bool IsTemporaryName(const fs::path::string_type& name)
{
    return name.size() > Suffix().size() + 1 && name.front() == '.' && name.ends_with(Suffix());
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

// The temporary file's name for the target `name`, which is cut where needed (never inside a
// character) so that the whole stays within `limit`.
fs::path::string_type TemporaryName(fs::path::string_type name, std::size_t limit)
{
    const std::size_t added = 1 + Suffix().size();
    if (name.size() + added > limit) {
        std::size_t keep = limit > added ? limit - added : 0;
        while (keep > 0 && ContinuesACharacter(name[keep]))
            --keep;
        name.resize(keep);
    }
    return fs::path::string_type(1, '.') + name + Suffix();
}

const std::error_category& RefusalCategory()
{
    class Category : public std::error_category {
    public:
        const char* name() const noexcept override { return "write refusal"; }
        std::string message(int refusal) const override
        {
            switch (static_cast<WriteRefusal>(refusal)) {
            case WriteRefusal::FolderNotWritable:
                return Translate("this user may not add files to its folder");
            case WriteRefusal::ReadOnly:
                return Translate("the file is read-only for this user");
            case WriteRefusal::MountPoint:
                return Translate("the file is a mount point, which cannot be replaced");
            case WriteRefusal::AnotherUsersFile:
                return Translate("the file belongs to another user");
            case WriteRefusal::InputFile:
                return Translate("it is the file being converted");
            case WriteRefusal::StandardInput:
                return Translate("standard input cannot be written to");
            case WriteRefusal::ReadOnlyStream:
                return Translate("the descriptor is open only for reading");
            case WriteRefusal::InUse:
                return Translate("another conversion is writing it");
            }
            return {};
        }
    };
    static const Category category;
    return category;
}

} // namespace

std::error_code make_error_code(WriteRefusal refusal)
{
    return {static_cast<int>(refusal), RefusalCategory()};
}

AtomicFile::AtomicFile(fs::path target, std::vector<FileIdentity> inputs)
    : m_target(std::move(target)), m_inputs(std::move(inputs))
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::refuse(WriteRefusal refusal)
{
    m_error = refusal;
    return false;
}

bool AtomicFile::open()
{
    if (const std::optional<int> own = filesystem_ops::OwnStreamNamed(m_target)) {
        if (*own == 0)
            return refuse(WriteRefusal::StandardInput);
        m_file.reset(filesystem_ops::OpenOwnStream(*own, m_error));
        return m_error == std::errc::permission_denied ? refuse(WriteRefusal::ReadOnlyStream) : m_file != nullptr;
    }
    if (!m_folder.open(m_target, m_error))
        return false;
    if (m_folder.kind() == FileKind::Other) {
        m_file.reset(OpenFile(m_target, "wb", m_error));
        return m_file != nullptr;
    }
    if (!m_folder.mayAddFiles(m_error))
        return m_error == std::errc::permission_denied ? refuse(WriteRefusal::FolderNotWritable) : false;
    if (m_folder.kind() == FileKind::Regular) {
        if (std::find(m_inputs.begin(), m_inputs.end(), m_folder.identity()) != m_inputs.end())
            return refuse(WriteRefusal::InputFile);
        if (m_folder.isMountPoint())
            return refuse(WriteRefusal::MountPoint);
        if (m_folder.belongsToAnother())
            return refuse(WriteRefusal::AnotherUsersFile);
        if (!m_folder.mayWriteFile(m_error))
            return m_error == std::errc::permission_denied ? refuse(WriteRefusal::ReadOnly) : false;
        if (!m_folder.readRights(m_error))
            return false;
    }
    m_folder.removeStale(IsTemporaryName);
    return createTemporary();
}

bool AtomicFile::createTemporary()
{
    fs::path::string_type name = TemporaryName(m_folder.name(), m_folder.maxNameLength());
    m_file.reset(m_folder.create(name, m_error));
    // A file system may count its limit in bytes where the name was cut in characters (Wine on a
    // Linux file system, a Samba share), and say so in other words: a name the target may have must
    // not fail for the temporary file's sake.
    if (!m_file && m_error != std::errc::file_exists && m_error != std::errc::permission_denied) {
        name = TemporaryName(m_folder.name(), 32 + 1 + Suffix().size());
        m_file.reset(m_folder.create(name, m_error));
    }
    // What the sweep left there is a running write's.
    if (m_error == std::errc::file_exists)
        return refuse(WriteRefusal::InUse);
    if (m_error == std::errc::permission_denied)
        return refuse(WriteRefusal::FolderNotWritable);
    if (m_file == nullptr)
        return false;
    m_temporary = std::move(name);
    return true;
}

bool AtomicFile::commit()
{
    std::FILE* file = m_file.get();
    if (file == nullptr) {
        m_error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        m_error = CRuntimeError();
        discard();
        return false;
    }
    if (m_temporary.empty()) {
        errno = 0;
        m_error = std::fclose(m_file.release()) != 0 ? CRuntimeError() : std::error_code();
        return !m_error;
    }
    // The rights after the last byte and before the sync, so that they are as durable as the bytes.
    m_error = step(WriteStep::GiveRights);
    if (!m_error && m_folder.kind() == FileKind::Regular)
        m_folder.giveRights(file, m_error);
    if (!m_error && !(m_error = step(WriteStep::SyncTemporary)))
        filesystem_ops::SyncFile(file, m_error);
    if (!m_error && !(m_error = step(WriteStep::Replace)))
        m_placeRefused = !m_folder.replace(m_temporary, m_file.release(), m_error);
    if (m_error) {
        discard();
        return false;
    }
    m_temporary.clear();
    // The new file is in place whatever this says: a folder that cannot be synced is said, not a
    // failure.
    std::error_code synced = step(WriteStep::SyncFolder);
    m_folderSynced = !synced && m_folder.sync(synced);
    return true;
}

std::error_code AtomicFile::step(WriteStep step) const
{
    return m_stepCheck ? m_stepCheck(step) : std::error_code();
}

// Closes and removes the temporary file of a write that did not finish.
void AtomicFile::discard()
{
    m_file.reset();
    if (!m_temporary.empty())
        m_folder.remove(m_temporary);
    m_temporary.clear();
}
