/*
 * Shared fixtures for tests on any platform: temporary directories, whole-file reads and writes,
 * bank statements in the bank's encoding, and a probe for whether file permissions bind this
 * process. Statement text is built in layers: DataLine cuts date and time into fields, CsvLine
 * encodes and quotes each field, and CsvFile puts the header on top and ends each line. Sjis,
 * which the header and the fields pass through, is defined once per platform.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir()
{
    std::random_device random;
    for (;;) {
        fs::path candidate = fs::temp_directory_path() / ("zumbrel-test-" + std::to_string(random()));
        // create_directory returns false when the directory already exists, so a clash draws
        // another number; any other failure throws and ends the loop.
        if (fs::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
}

TempDir::~TempDir()
{
    // The error_code overloads keep this destructor from throwing when something cannot be listed
    // or removed.
    std::error_code ec;
    // Directories a test made read-only must be writable again to be removed.
    for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Access is restored while the iterator stands on the directory, before the next increment
        // descends into it.
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string BankHeader()
{
    return Sjis("\"操作日(年)\",\"操作日(月)\",\"操作日(日)\",\"操作時刻(時)\",\"操作時刻(分)\",\"操作時刻(秒)\","
                "\"取引順番号\",\"摘要\",\"お支払金額\",\"お預り金額\",\"残高\"");
}

std::string CsvLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0)
            line += ',';
        line += '"' + Sjis(fields[i]) + '"';
    }
    return line;
}

std::string CsvFile(const std::vector<std::string>& lines, std::string_view eol)
{
    std::string file = BankHeader();
    file += eol;
    for (const std::string& line : lines) {
        file += line;
        file += eol;
    }
    return file;
}

std::string DataLine(std::string_view date, std::string_view serial, std::string_view description,
                     std::string_view paidOut, std::string_view paidIn, std::string_view balance, std::string_view time)
{
    // date "YYYY-MM-DD", time "HH:MM:SS"
    const std::string d(date), t(time);
    // "2024-03-05" gives "2024", "03" and "05", leading zeros kept; the fixed offsets need
    // zero-padded input.
    return CsvLine({d.substr(0, 4), d.substr(5, 2), d.substr(8, 2), t.substr(0, 2), t.substr(3, 2), t.substr(6, 2),
                    std::string(serial), std::string(description), std::string(paidOut), std::string(paidIn),
                    std::string(balance)});
}

std::string ShellQuote(std::string_view arg)
{
    std::string quoted = "'";
    for (const char c : arg) {
        // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote
        // added and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted.append("'\\''");
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string CaseName(std::string_view what)
{
    std::string name;
    for (const char c : what)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

bool PermissionsIgnored()
{
    static const bool ignored = [] {
        TempDir dir;
        const fs::path probe = dir / "probe";
        WriteFile(probe, "");
        fs::permissions(probe, fs::perms::owner_read);
        // A read-only file opens for writing only where permissions are not enforced.
        const bool opened = std::fstream(probe, std::ios::in | std::ios::out | std::ios::binary).is_open();
        fs::permissions(probe, fs::perms::owner_all, fs::perm_options::add);
        return opened;
    }();
    return ignored;
}

} // namespace testsupport
