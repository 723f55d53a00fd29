/*
 * Turns what Windows reports about the running process into paths. Text passes between UTF-16 and
 * UTF-8 on the way, and a failed folder query gives an empty path instead of an error. The
 * statement and help file paths are built from these folders anew on each call.
 */
#include "ProgramFiles.h"

#include "AccountIdSetting.h"
#include "CommandLine.h"
#include "StatementLocation.h"
#include "Utf8Path.h"
#include "platform/WideText.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>

std::vector<std::filesystem::path> ProgramArguments()
{
    const std::vector<std::string> commandLine = SplitCommandLine(Utf8FromWide(GetCommandLineW()));
    std::vector<std::filesystem::path> arguments;
    // Element 0 is the program's own name, so a command line with nothing after it gives an empty
    // list.
    for (std::size_t i = 1; i < commandLine.size(); ++i)
        arguments.push_back(PathFromUtf8(commandLine[i]));
    return arguments;
}

std::filesystem::path ProgramDirectory()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        // A result equal to the buffer size means the name was cut off. A 300-character path fills
        // the first 260, then fits in 520.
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
    // Takes ownership before the result is checked, since the caller must free the buffer even
    // when the call fails.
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
