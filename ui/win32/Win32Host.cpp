/*
 * Passes messages and files on to Windows, converting UTF-8 text to UTF-16 first. Boxes belong to
 * the window given to setOwner and block the caller until closed; opened files get no owner
 * window.
 */
#include "WindowHost.h"

#include "platform/WideText.h"

#include <shellapi.h>

namespace {

const wchar_t kApplicationTitle[] = L"Zumbrel";

} // namespace

void Win32Host::showError(std::string_view caption, std::string_view text)
{
    MessageBoxW(owner(), WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), MB_OK);
}

void Win32Host::openWithAssociatedApp(const std::filesystem::path& file)
{
    ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
}

void Win32Host::showApplicationError(std::string_view text)
{
    MessageBoxW(owner(), WideFromUtf8(text).c_str(), kApplicationTitle, MB_OK | MB_ICONERROR);
}
