#include "Catalogue.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <windows.h>

#include "WideText.h"

namespace {

struct CatalogueEntry {
    const char* english;
    const char* translation;
};

// kJapanese: the translations of po/ja.po, sorted by their English text byte for byte. A text with
// a plural is kept under its singular; Japanese has one form for every number.
#include "catalogue_ja.inc"

// The user's UI language when the program has a catalogue for it; 0 while the texts are English.
LANGID g_language = 0;

const char* Lookup(const char* english)
{
    if (g_language == 0)
        return nullptr;
    const auto* const end = std::end(kJapanese);
    const auto* const found =
        std::lower_bound(std::begin(kJapanese), end, english, [](const CatalogueEntry& entry, const char* text) {
            return std::strcmp(entry.english, text) < 0;
        });
    if (found == end || std::strcmp(found->english, english) != 0)
        return nullptr;
    return found->translation;
}

// The Windows error that stands behind a condition of the C library, for the system's own text.
DWORD Win32ErrorFor(const std::error_code& error)
{
    static const std::pair<std::errc, DWORD> kErrors[] = {
        {std::errc::no_such_file_or_directory, ERROR_FILE_NOT_FOUND},
        {std::errc::permission_denied, ERROR_ACCESS_DENIED},
        {std::errc::file_exists, ERROR_FILE_EXISTS},
        {std::errc::no_space_on_device, ERROR_DISK_FULL},
        {std::errc::too_many_files_open, ERROR_TOO_MANY_OPEN_FILES},
        {std::errc::not_enough_memory, ERROR_NOT_ENOUGH_MEMORY},
        {std::errc::io_error, ERROR_IO_DEVICE},
        {std::errc::bad_file_descriptor, ERROR_INVALID_HANDLE},
        {std::errc::invalid_argument, ERROR_INVALID_PARAMETER},
        {std::errc::filename_too_long, ERROR_FILENAME_EXCED_RANGE},
        {std::errc::read_only_file_system, ERROR_WRITE_PROTECT},
        {std::errc::cross_device_link, ERROR_NOT_SAME_DEVICE},
        {std::errc::not_a_directory, ERROR_DIRECTORY},
        {std::errc::is_a_directory, 336}, // ERROR_DIRECTORY_NOT_SUPPORTED, which mingw-w64 does not name
        {std::errc::device_or_resource_busy, ERROR_BUSY},
        {std::errc::directory_not_empty, ERROR_DIR_NOT_EMPTY},
        {std::errc::too_many_symbolic_link_levels, ERROR_CANT_RESOLVE_FILENAME},
        {std::errc::file_too_large, ERROR_FILE_TOO_LARGE},
        {std::errc::broken_pipe, ERROR_BROKEN_PIPE},
    };
    if (error.category() == std::system_category())
        return static_cast<DWORD>(error.value());
    if (error.category() != std::generic_category())
        return 0;
    for (const auto& [condition, code] : kErrors) {
        if (error == condition)
            return code;
    }
    return 0;
}

// The system's message for `code` in `language`; empty when the system has none in that language.
// The full stop that ends it is left out: the message stands in parentheses after the program's own.
std::string SystemMessage(DWORD code, LANGID language)
{
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr)
        return {};
    std::wstring text(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (!text.empty() && (text.back() == L'.' || text.back() == L'\x3002'))
        text.pop_back();
    return Utf8FromWide(text);
}

} // namespace

void UseUserLanguage()
{
    const LANGID language = GetUserDefaultUILanguage();
    g_language = PRIMARYLANGID(language) == LANG_JAPANESE ? language : 0;
}

const char* Translate(const char* english)
{
    const char* const translation = Lookup(english);
    return translation != nullptr ? translation : english;
}

const char* TranslatePlural(const char* singular, const char* plural, unsigned long n)
{
    const char* const translation = Lookup(singular);
    if (translation != nullptr)
        return translation;
    return n == 1 ? singular : plural;
}

std::string SystemReason(const std::error_code& error)
{
    // In English the C library's plain reasons are kept, the same words as on other systems. In the
    // user's language they are the system's own messages, where it has them in that language (a
    // Windows without that language's resources has not): the program's line is then one language.
    if (g_language != 0) {
        if (const DWORD code = Win32ErrorFor(error); code != 0) {
            std::string message = SystemMessage(code, g_language);
            if (!message.empty())
                return message;
        }
    }
    return error.message();
}
