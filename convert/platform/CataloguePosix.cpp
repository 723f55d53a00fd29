#include "Catalogue.h"

#include <clocale>
#include <filesystem>
#include <libintl.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDomain = "zumbrel";

// Where the compiled catalogues are: share/locale beside the installed program, or, in a build
// tree, the folder "locale" beside the program, where the build puts them.
fs::path CatalogueFolder()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const fs::path programFolder = program.parent_path();
    if (fs::is_directory(programFolder / "locale", error))
        return programFolder / "locale";
    return (programFolder / ZUMBREL_LOCALEDIR_FROM_PROGRAM).lexically_normal();
}

} // namespace

void UseUserLanguage()
{
    std::setlocale(LC_ALL, "");
    const fs::path folder = CatalogueFolder();
    if (!folder.empty())
        bindtextdomain(kDomain, folder.c_str());
    // The fixed messages are UTF-8: the translations come in the same encoding, and so do the C
    // library's reasons (its catalogue's domain is "libc"), which it would otherwise give in the
    // character set of LC_CTYPE, a language apart from LC_MESSAGES's (as question marks in the C
    // locale). The console turns all of them into its own encoding alike.
    bind_textdomain_codeset(kDomain, "UTF-8");
    bind_textdomain_codeset("libc", "UTF-8");
}

const char* Translate(const char* english)
{
    return dgettext(kDomain, english);
}

const char* TranslatePlural(const char* singular, const char* plural, unsigned long n)
{
    return dngettext(kDomain, singular, plural, n);
}

std::string SystemReason(const std::error_code& error)
{
    // The C library's own text, which follows the locale taken above.
    return error.message();
}
