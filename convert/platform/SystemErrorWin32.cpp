#include "SystemError.h"

#include <string>
#include <windows.h>

#include "Catalogue.h"

namespace {

// A file that another program holds open without sharing it, has locked, or has mapped into its
// memory (which Windows does not let a file be cut or replaced under). The C library would call it
// "Permission denied", which sends the user looking at the file's permissions.
const std::error_category& FileInUseCategory()
{
    class Category : public std::error_category {
    public:
        const char* name() const noexcept override { return "file in use"; }
        std::string message(int) const override { return Translate("another program has the file open"); }
        std::error_condition default_error_condition(int) const noexcept override
        {
            return std::errc::device_or_resource_busy;
        }
    };
    static const Category category;
    return category;
}

} // namespace

std::error_code LastError()
{
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_USER_MAPPED_FILE)
        return {static_cast<int>(code), FileInUseCategory()};
    const std::error_code error(static_cast<int>(code != 0 ? code : ERROR_GEN_FAILURE), std::system_category());
    const std::error_condition condition = error.default_error_condition();
    if (condition.category() == std::generic_category())
        return {condition.value(), std::generic_category()};
    return error;
}
