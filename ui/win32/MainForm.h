#pragma once

#include "Win32Handles.h"

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class CsvFilePicker;
class RegistryAccountStore;
class WindowHost;

// The program's one window on Windows: the account number box and the Convert, Quit and Help
// buttons, laid out as on every platform for a 12-pixel font at 96 pixels per inch and scaled with
// the monitor's pixels per inch.
//
// The account number is stored whenever the focus leaves the box for another control of this window,
// so a click on Convert stores it before the conversion starts; a dropped file stores it before it
// is converted; nothing else stores it. When the
// window is first shown (and not minimised) it loads the stored number and, if the command line named
// exactly one file, converts that file and then ends. Dropping one file on the window converts it as
// Convert would, several into one statement; an elevated window hears only of drops from other elevated programs.
//
// The window ends (Quit, its close box, the end of the command-line mode) by destroying itself; it
// then calls `quitRequested`, which the program answers by leaving its message loop.
// Whether this process runs with an administrator's full rights (elevated).
bool RunsElevated();

class TMForm {
public:
    // Control identifiers; none is IDOK or IDCANCEL, so Enter and Escape click no button.
    enum ControlId : int {
        IdLabel1 = 100,
        IdEditAccount,
        IdButtonConvert,
        IdButtonQuit,
        IdButtonHelp,
    };

    // The outside world of the window; the caller keeps each part alive as long as the window.
    struct Parts {
        WindowHost& host;
        CsvFilePicker& picker;
        RegistryAccountStore& store;
        std::vector<std::filesystem::path> arguments; // the command line without the program's own path
        std::filesystem::path statementFile; // where conversions write
        std::filesystem::path helpFile;      // what Help opens
        std::function<void()> quitRequested;
    };

    explicit TMForm(Parts parts);
    ~TMForm();
    TMForm(const TMForm&) = delete;
    TMForm& operator=(const TMForm&) = delete;

    // Creates the window and shows it with `showCommand` (as given to WinMain). Returns false when
    // Windows refused to create it.
    bool create(HINSTANCE instance, int showCommand);

    // Gives the window's keyboard handling (Tab between controls) its share of `message`; true when
    // the message was handled and must not be dispatched.
    bool handleDialogMessage(MSG& message);

    HWND hwnd() const { return m_hwnd; }
    HWND control(ControlId id) const { return GetDlgItem(m_hwnd, id); }

    // Converts `csvPath` into the statement file, with the account number as the box shows it.
    // Failures are shown by the conversion itself.
    void ConvertFile(const std::filesystem::path& csvPath);

    // Converts several downloads of the account into one statement, as ConvertFile does one.
    void ConvertFiles(const std::vector<std::filesystem::path>& csvPaths);

    // Fills the box with the stored account number. Returns false after showing the error when the
    // stored value is not text; the box is then left empty.
    bool LoadAccountId();

    // Stores the box's text. A failed store returns false and is shown once the current message has
    // been handled; the box keeps its text, and the click or drop that caused the store does nothing.
    bool SaveAccountId();

    // The window class's name.
    static const wchar_t kClassName[];

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void ButtonConvertClick();
    void EditAccountExit();
    void ButtonQuitClick();
    void FormShow();
    void ButtonHelpClick();

    void createControls();
    SIZE layoutControls(UINT dpi);
    void fitToClient(SIZE client, UINT dpi);
    void onDpiChanged(UINT dpi, const RECT& suggested);
    void acceptDrops();
    void onCommand(int id, int code);
    void onActivate(bool active);
    void onDropFiles(HDROP drop);
    void endWindow();
    std::string accountText() const;

    Parts m_parts;
    HWND m_hwnd = nullptr;
    UniqueFont m_font;
    UniqueFont m_boldFont;
    HWND m_lastFocus = nullptr;
    bool m_shownBefore = false;          // FormShow has run
    bool m_storeFailurePending = false;  // a failed store's error is still to be shown
};
