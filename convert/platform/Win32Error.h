#pragma once

// Windows only: the reason of the Windows call that just failed, as an error code. Where the C
// library has the same condition (access denied, file exists...) it is given in that form, so its
// message is the same plain English as on other systems, whatever the system's language.
#include <system_error>
#include <windows.h>

inline std::error_code LastWin32Error()
{
    const DWORD code = GetLastError();
    const std::error_code error(static_cast<int>(code != 0 ? code : ERROR_GEN_FAILURE), std::system_category());
    const std::error_condition condition = error.default_error_condition();
    if (condition.category() == std::generic_category())
        return {condition.value(), std::generic_category()};
    return error;
}
