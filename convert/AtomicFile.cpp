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

const fs::path::string_type kSuffix = fs::path(".zumbrel.tmp").native();

// A temporary file of this program's: "." NAME ".zumbrel.tmp".
bool IsTemporaryName(const fs::path::string_type& name)
{
    return name.size() > kSuffix.size() + 1 && name.front() == '.' && name.ends_with(kSuffix);
}

// Whether `unit` continues a character: a UTF-8 continuation byte, a UTF-16 pair's second half.
template <typename Unit> bool ContinuesACharacter(Unit unit)
{
    if constexpr (sizeof(Unit) == 1)
        return (static_cast<unsigned char>(unit) & 0xC0) == 0x80;
    else
        return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The temporary file's name for the target `name`, cut where needed (never inside a character) so
// that the whole stays within `limit`.
fs::path::string_type TemporaryName(fs::path::string_type name, std::size_t limit)
{
    const std::size_t added = 1 + kSuffix.size();
    if (name.size() + added > limit) {
        std::size_t keep = limit > added ? limit - added : 0;
        while (keep > 0 && ContinuesACharacter(name[keep]))
            --keep;
        name.resize(keep);
    }
    return fs::path::string_type(1, '.') + name + kSuffix;
}

// The reasons of the refusals, in WriteRefusal's order.
constexpr const char* kRefusals[] = {"",
                                     TranslateLater("this user may not add files to its folder"),
                                     TranslateLater("the file is read-only for this user"),
                                     TranslateLater("the file is a mount point, which cannot be replaced"),
                                     TranslateLater("the file belongs to another user"),
                                     TranslateLater("it is the file being converted"),
                                     TranslateLater("standard input cannot be written to"),
                                     TranslateLater("the descriptor is open only for reading"),
                                     TranslateLater("another conversion is writing it")};

} // namespace

std::error_code filesystem_ops::make_error_code(WriteRefusal refusal)
{
    class Category : public std::error_category {
    public:
        const char* name() const noexcept override { return "write refusal"; }
        std::string message(int refusal) const override { return Translate(kRefusals[refusal]); }
    };
    static const Category category;
    return {static_cast<int>(refusal), category};
}

AtomicFile::AtomicFile(fs::path target, std::vector<FileIdentity> inputs)
    : m_target(std::move(target)), m_inputs(std::move(inputs))
{
}

bool AtomicFile::open()
{
    if (const std::optional<int> own = filesystem_ops::OwnStreamNamed(m_target)) {
        if (*own != 0)
            m_file.reset(filesystem_ops::OpenOwnStream(*own, m_error));
        if (*own == 0 || m_error == std::errc::permission_denied)
            m_error = *own == 0 ? WriteRefusal::StandardInput : WriteRefusal::ReadOnlyStream;
        return m_file != nullptr;
    }
    if (!m_folder.open(m_target, m_error))
        return false;
    if (m_folder.kind() == FileKind::Other) {
        m_file.reset(OpenFile(m_target, "wb", m_error));
        return m_file != nullptr;
    }
    WriteRefusal refusal = m_folder.refusal(m_error);
    if (m_folder.kind() == FileKind::Regular && refusal == WriteRefusal::None &&
        std::find(m_inputs.begin(), m_inputs.end(), m_folder.identity()) != m_inputs.end())
        refusal = WriteRefusal::InputFile;
    if (refusal != WriteRefusal::None)
        m_error = refusal;
    if (m_error)
        return false;
    m_folder.removeStale(IsTemporaryName);
    fs::path::string_type name = TemporaryName(m_folder.name(), m_folder.maxNameLength());
    m_file.reset(m_folder.create(name, m_error));
    // A file system may count its limit in bytes where the name was cut in characters (Wine on a
    // Linux file system, a Samba share), and say so in other words: a name the target may have must
    // not fail for the temporary file's sake.
    if (!m_file && m_error != std::errc::file_exists && m_error != std::errc::permission_denied) {
        name = TemporaryName(m_folder.name(), 32 + 1 + kSuffix.size());
        m_file.reset(m_folder.create(name, m_error));
    }
    // What the sweep left there is a running write's.
    if (m_error == std::errc::file_exists || m_error == std::errc::permission_denied)
        m_error = m_error == std::errc::file_exists ? WriteRefusal::InUse : WriteRefusal::FolderNotWritable;
    if (m_file != nullptr)
        m_temporary = std::move(name);
    return m_file != nullptr;
}

bool AtomicFile::commit()
{
    std::FILE* file = m_file.get();
    errno = 0;
    if (file == nullptr || std::fflush(file) != 0 || std::ferror(file)) {
        m_error = file == nullptr ? std::make_error_code(std::errc::bad_file_descriptor) : CRuntimeError();
        discard();
        return false;
    }
    if (m_temporary.empty()) {
        m_error = std::fclose(m_file.release()) != 0 ? CRuntimeError() : std::error_code();
        return !m_error;
    }
    // The rights once the last byte is there, and before the sync, so that they are as durable.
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
