#include "ProgramFiles.h"

#include "AccountIdSetting.h"
#include "StatementLocation.h"
#include "Utf8Path.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>

std::filesystem::path ProgramDirectory()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    return std::filesystem::path(name).parent_path();
}

std::filesystem::path ProgramDataDirectory()
{
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owner(folder, &CoTaskMemFree);
    if (FAILED(result) || !folder || !*folder)
        return {};
    return std::filesystem::path(folder) / PathFromUtf8(kSettingsOrganization) / PathFromUtf8(kSettingsApplication);
}

std::filesystem::path StatementFileForThisProgram()
{
    return StatementPath(ProgramDirectory(), ProgramDataDirectory());
}

std::filesystem::path HelpFileForThisProgram()
{
    return ProgramDirectory() / L"Zumbrel.chm";
}
