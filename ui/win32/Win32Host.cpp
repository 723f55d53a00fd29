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
// False where the shell reports that it started nothing.
bool shellOpen(const std::filesystem::path& file, int showCommand)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = showCommand;
    return ShellExecuteExW(&info) != FALSE;
}

// Whether the shell's "open" of a file with `extension` (".ofx") reaches an application that
// Windows associates with it. An extension that Windows knows nothing of counts as none
// (ASSOCF_INIT_IGNOREUNKNOWN), instead of answering with the Open With dialog's program.
bool IsAssociated(const std::wstring& extension)
{
    wchar_t executable[MAX_PATH];
    DWORD size = MAX_PATH;
    return SUCCEEDED(AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_EXECUTABLE, extension.c_str(), L"open",
                                       executable, &size)) &&
           executable[0] != L'\0';
}

class Win32StatementDesktop : public StatementDesktop {
public:
    explicit Win32StatementDesktop(HWND owner) : m_owner(owner) {}

    // The association is asked for before the call, since ShellExecuteExW's own result cannot be
    // trusted: where nothing is associated it fails on some systems and on others reports success
    // with nothing on the screen. The unknown type's "open" (the Open With dialog) counts as no
    // association.
    bool openInStatementApplication(const std::filesystem::path& statement) override
    {
        return IsAssociated(statement.extension().wstring()) && shellOpen(statement, SW_SHOW);
    }

    // Yes is the default button, as in the Qt window.
    bool askToShowFolder(const ImportAdvice& advice) override
    {
        return MessageBoxW(m_owner, WideFromUtf8(advice.text).c_str(), WideFromUtf8(advice.caption).c_str(),
                           MB_YESNO | MB_DEFBUTTON1) == IDYES;
    }

    // Explorer with the statement selected; where the shell cannot do that, its folder.
    bool showInFolder(const std::filesystem::path& statement) override
    {
        if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(statement.c_str())) {
            const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
            ILFree(item);
            if (SUCCEEDED(shown))
                return true;
        }
        return shellOpen(statement.parent_path(), SW_SHOWNORMAL);
    }

    void tell(const ImportAdvice& notice) override
    {
        MessageBoxW(m_owner, WideFromUtf8(notice.text).c_str(), WideFromUtf8(notice.caption).c_str(), MB_OK);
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
