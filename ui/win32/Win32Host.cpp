#include "WindowHost.h"

#include "StatementHandOver.h"
#include "platform/WideText.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

const wchar_t kApplicationTitle[] = L"Zumbrel";

// The shell's "open", finished before it returns (SEE_MASK_NOASYNC): the command-line mode ends
// the program right after the call, which would otherwise cut short a hand-over still on its way.
void shellOpen(const std::filesystem::path& file, int showCommand)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = showCommand;
    ShellExecuteExW(&info);
}

class Win32StatementDesktop : public StatementDesktop {
public:
    explicit Win32StatementDesktop(HWND owner) : m_owner(owner) {}

    // Asked before the call, since ShellExecuteExW's own result cannot be trusted: where nothing is
    // associated it fails on some systems and on others reports success with nothing on the screen.
    // The unknown type's "open" (the Open With dialog) counts as no association.
    bool hasStatementApplication(const std::filesystem::path& statement) override
    {
        wchar_t executable[MAX_PATH];
        DWORD size = MAX_PATH;
        const std::wstring extension = statement.extension().wstring();
        return SUCCEEDED(AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_EXECUTABLE, extension.c_str(), L"open",
                                           executable, &size)) &&
               executable[0] != L'\0';
    }

    void open(const std::filesystem::path& statement) override { shellOpen(statement, SW_SHOW); }

    bool askToShowFolder(const ImportAdvice& advice) override
    {
        return MessageBoxW(m_owner, WideFromUtf8(advice.text).c_str(), WideFromUtf8(advice.caption).c_str(),
                           MB_YESNO) == IDYES;
    }

    // Explorer with the statement selected; where the shell cannot do that, its folder.
    void showInFolder(const std::filesystem::path& statement) override
    {
        if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(statement.c_str())) {
            const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
            ILFree(item);
            if (SUCCEEDED(shown))
                return;
        }
        shellOpen(statement.parent_path(), SW_SHOWNORMAL);
    }

private:
    HWND m_owner;
};

} // namespace

void Win32Host::showError(std::string_view caption, std::string_view text)
{
    MessageBoxW(owner(), WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), MB_OK);
}

void Win32Host::showWarnings(std::string_view caption, std::string_view text)
{
    MessageBoxW(owner(), WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), MB_OK | MB_ICONWARNING);
}

void Win32Host::handOverStatement(const std::filesystem::path& statement)
{
    Win32StatementDesktop desktop(owner());
    HandOverStatement(statement, desktop);
}

void Win32Host::openWithAssociatedApp(const std::filesystem::path& file)
{
    shellOpen(file, SW_SHOWDEFAULT);
}

void Win32Host::showApplicationError(std::string_view text)
{
    MessageBoxW(owner(), WideFromUtf8(text).c_str(), kApplicationTitle, MB_OK | MB_ICONERROR);
}
