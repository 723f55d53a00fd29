#include "AtomicFile.h"

#include <random>
#include <string>
#include <system_error>

#include "platform/OpenFile.h"

namespace fs = std::filesystem;

namespace {

fs::path ResolveLink(const fs::path& target)
{
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec)))
        return target;
    fs::path resolved = fs::weakly_canonical(target, ec);
    return ec ? target : resolved;
}

bool CanWriteExisting(const fs::path& target)
{
    // Opening for update neither truncates nor touches the file.
    std::FILE* probe = OpenFile(target, "r+b");
    if (probe == nullptr)
        return false;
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

} // namespace

AtomicFile::AtomicFile(fs::path target) : m_target(ResolveLink(target)) {}

AtomicFile::~AtomicFile()
{
    closeFile();
    discardTemporary();
}

bool AtomicFile::open()
{
    std::error_code ec;
    const fs::file_status status = StatusOf(m_target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        m_file = OpenFile(m_target, "wb");
        return m_file != nullptr;
    }
    if (fs::exists(status) && !CanWriteExisting(m_target))
        return false;

    fs::path directory = m_target.parent_path();
    if (directory.empty())
        directory = ".";
    for (int attempt = 0; attempt < 16 && m_file == nullptr; ++attempt) {
        // Built from path pieces only: the target's name may hold any character the system allows.
        fs::path name = ".";
        name += m_target.filename();
        name += "." + RandomSuffix() + ".tmp";
        m_temporary = directory / name;
        m_file = CreateNewFile(m_temporary);
    }
    if (m_file == nullptr) {
        m_temporary.clear();
        return false;
    }
    if (fs::exists(status))
        fs::permissions(m_temporary, status.permissions(), ec);
    return true;
}

bool AtomicFile::commit()
{
    if (!closeFile())
        return false;
    if (m_temporary.empty())
        return true;
    std::error_code ec;
    if (!ReplaceWith(m_temporary, m_target, ec))
        return false;
    m_temporary.clear();
    return true;
}

bool AtomicFile::closeFile()
{
    if (m_file == nullptr)
        return false;
    const bool flushed = std::fflush(m_file) == 0 && !std::ferror(m_file);
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return flushed && closed;
}

void AtomicFile::discardTemporary()
{
    if (m_temporary.empty())
        return;
    std::error_code ec;
    fs::remove(m_temporary, ec);
    m_temporary.clear();
}
