// The system's open dialog as the window uses it, answered from a timer as a person would answer it:
// what it offers, what it hands back (a path beyond MAX_PATH too), and what it remembers from one
// dialog to the next within a run.
#include "CsvFilePicker.h"
#include "Utf8Path.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>

#include <string>
#include <vector>

using namespace win32test;

namespace {

// What the dialog showed when it came up, and how to answer it.
struct Answer {
    int filter = -1;          // the filter entry to choose, -1 to keep the one offered
    std::wstring name;        // typed into the file name box, then Open; empty: Cancel
    std::wstring folderFirst; // typed and opened before `name`, as a person goes to a folder first
    // What it showed.
    bool seen = false;
    std::vector<std::wstring> filters;
    int offeredFilter = -1;
    std::wstring offeredName;
    bool readOnlyBoxShown = false;
};

Answer* g_answer = nullptr;

BOOL CALLBACK findDialog(HWND hwnd, LPARAM result)
{
    wchar_t className[16] = {};
    GetClassNameW(hwnd, className, 16);
    if (std::wstring(className) != L"#32770" || !IsWindowVisible(hwnd))
        return TRUE;
    *reinterpret_cast<HWND*>(result) = hwnd;
    return FALSE;
}

// The file name box: a combo box in the dialog of Windows, an edit box in older ones and in Wine's.
HWND nameBox(HWND dialog)
{
    const HWND combo = GetDlgItem(dialog, cmb13);
    return combo ? combo : GetDlgItem(dialog, edt1);
}

std::wstring textOf(HWND control)
{
    std::wstring text(GetWindowTextLengthW(control) + 1, L'\0');
    text.resize(GetWindowTextW(control, text.data(), static_cast<int>(text.size())));
    return text;
}

void CALLBACK answerDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findDialog, reinterpret_cast<LPARAM>(&dialog));
    const HWND filters = dialog ? GetDlgItem(dialog, cmb1) : nullptr;
    if (!dialog || !filters || !nameBox(dialog) || !g_answer)
        return; // not up yet: the timer fires again
    Answer& answer = *g_answer;
    if (answer.seen) {
        // The dialog has gone to the folder typed first: now the file.
        KillTimer(nullptr, timer);
        g_answer = nullptr;
        SetWindowTextW(nameBox(dialog), answer.name.c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return;
    }
    answer.seen = true;
    if (answer.folderFirst.empty()) {
        KillTimer(nullptr, timer);
        g_answer = nullptr;
    }
    const int count = static_cast<int>(SendMessageW(filters, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring text(static_cast<std::size_t>(SendMessageW(filters, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(SendMessageW(filters, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        answer.filters.push_back(text);
    }
    answer.offeredFilter = static_cast<int>(SendMessageW(filters, CB_GETCURSEL, 0, 0));
    answer.offeredName = textOf(nameBox(dialog));
    const HWND readOnly = GetDlgItem(dialog, chx1);
    answer.readOnlyBoxShown = readOnly && IsWindowVisible(readOnly);
    if (answer.name.empty()) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
    }
    if (answer.filter >= 0) {
        SendMessageW(filters, CB_SETCURSEL, answer.filter, 0);
        // As the combo box tells a choice made in its list.
        for (const WORD notification : {CBN_SELCHANGE, CBN_SELENDOK})
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, notification), reinterpret_cast<LPARAM>(filters));
    }
    SetWindowTextW(nameBox(dialog), (answer.folderFirst.empty() ? answer.name : answer.folderFirst).c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// Runs the picker's dialog, answered as `answer` says.
std::string choose(OpenDialog& picker, Answer& answer)
{
    g_answer = &answer;
    SetTimer(nullptr, 0, 50, answerDialog);
    const std::string chosen = picker.chooseCsvFile(nullptr);
    EXPECT_TRUE(answer.seen) << "no open dialog came up";
    g_answer = nullptr;
    return chosen;
}

std::wstring currentFolder()
{
    std::wstring folder(32768, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

} // namespace

// The first dialog offers the CSV filter first, then all files, shows no read-only box, and hands back
// a typed name of a file that does not exist, in the folder the user went to. The program's current
// folder stays where the program was started, so a relative path on its command line keeps its
// meaning.
TEST(OpenDialog, FirstDialogOffersCsvFirstAndHandsBackWhatWasTyped)
{
    TempDir dir;
    const std::wstring before = currentFolder();
    OpenDialog picker;
    Answer answer;
    answer.folderFirst = dir.path().wstring();
    answer.name = L"入出金明細 2024年6月.csv";

    EXPECT_EQ(choose(picker, answer), Utf8FromPath(dir.path() / L"入出金明細 2024年6月.csv"));
    EXPECT_EQ(answer.filters, (std::vector<std::wstring>{L"CSV Files (*.csv)", L"All Files (*.*)"}));
    EXPECT_EQ(answer.offeredFilter, 0);
    EXPECT_EQ(answer.offeredName, L"");
    EXPECT_FALSE(answer.readOnlyBoxShown);
    EXPECT_EQ(currentFolder(), before);
}

// The next dialog of the run starts with the file and the filter chosen last, and a cancelled dialog
// changes neither.
TEST(OpenDialog, NextDialogStartsWithTheFileAndFilterChosenLast)
{
    TempDir dir;
    OpenDialog picker;
    Answer first;
    first.filter = 1;
    first.name = (dir.path() / L"明細.txt").wstring();
    EXPECT_EQ(choose(picker, first), Utf8FromPath(dir.path() / L"明細.txt"));

    for (const char* round : {"after choosing", "after cancelling"}) {
        SCOPED_TRACE(round);
        Answer next;
        EXPECT_EQ(choose(picker, next), "");
        EXPECT_EQ(next.offeredFilter, 1);
        // The dialog shows the name in its folder, or the whole path.
        EXPECT_TRUE(next.offeredName == L"明細.txt" || next.offeredName == first.name)
            << Utf8FromPath(next.offeredName);
    }
}

// A path far beyond MAX_PATH (Windows 10 with long paths turned on, a network share's deep folders) is
// handed back whole: a buffer of MAX_PATH would make the dialog fail and the click do nothing.
TEST(OpenDialog, APathBeyondMaxPathIsHandedBackWhole)
{
    if (RunsUnderWine())
        GTEST_SKIP() << "Wine's own open dialog crashes on a typed path beyond MAX_PATH: see docs/windows-checklist.md";
    TempDir dir;
    std::filesystem::path folder = dir.path();
    for (int i = 0; i < 2; ++i) {
        folder /= std::wstring(130, static_cast<wchar_t>(L'a' + i));
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder.wstring()).c_str(), nullptr)) << GetLastError();
    }
    const std::filesystem::path file = folder / L"入出金明細.csv";
    ASSERT_GT(file.native().size(), std::size_t{MAX_PATH});
    OpenDialog picker;
    Answer answer;
    answer.name = file.wstring();

    const std::string chosen = choose(picker, answer);
    if (chosen.empty() && CommDlgExtendedError() == 0 && !RunsUnderWine())
        GTEST_SKIP() << "this Windows' dialog takes no path beyond MAX_PATH (long paths are off)";
    EXPECT_EQ(chosen, Utf8FromPath(file)) << "error " << CommDlgExtendedError();
}
