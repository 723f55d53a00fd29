// Drives the real Win32 window in this process: text typed with WM_SETTEXT, the focus moved with
// SetFocus and Tab, buttons clicked with BM_CLICK, the registry read back directly. The open dialog
// and the shell's "open" are answered by recording seams.
#include "ConvertStatement.h"
#include "MainForm.h"
#include "RegistryAccountStore.h"
#include "StatementHandOver.h"
#include "Utf8Path.h"
#include "Win32TestSupport.h"
#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <oleacc.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

using namespace win32test;
namespace fs = std::filesystem;

namespace {

// The name under which SetUp asks for the sample CSV. The cases themselves see only the copy of it
// in m_csv, so they may convert it freely.
const std::string kCsvFixture = "statement.csv";

// Skips the case, with the reason, where Wine has no display to put windows on; a run that must show
// them (ZUMBREL_REQUIRE_DISPLAY set) fails instead.
#define SKIP_WITHOUT_DISPLAY()                                                                                         \
    do {                                                                                                               \
        if (!CanCreateWindows()) {                                                                                     \
            if (std::getenv("ZUMBREL_REQUIRE_DISPLAY"))                                                                \
                FAIL() << "no window can be created, and ZUMBREL_REQUIRE_DISPLAY is set";                              \
            GTEST_SKIP() << "Wine cannot create windows here (no X display: run under Xvfb with DISPLAY set)";         \
        }                                                                                                              \
    } while (false)

// Asks the system by trying: a one-pixel popup without WS_VISIBLE never appears, and a null handle
// is the answer "no". SKIP_WITHOUT_DISPLAY turns that answer into a skip or a failure.
bool CanCreateWindows()
{
    const HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!probe)
        return false;
    DestroyWindow(probe);
    return true;
}

// Returns at most 255 characters and cuts longer text. It serves for windows and controls alike,
// because within one process GetWindowTextW asks the control itself for its text.
std::wstring Text(HWND hwnd)
{
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return text;
}

RECT RectInClient(HWND parent, HWND child)
{
    RECT rect{};
    GetWindowRect(child, &rect);
    // The count of 2 makes the call treat the rectangle as two points, the top left and the bottom
    // right corner, and move both from screen coordinates to the parent's client area.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

LOGFONTW FontOf(HWND hwnd)
{
    // Zeroed first: a control that answers WM_GETFONT with null leaves GetObjectW nothing to
    // describe, and the height of 0 that comes back matches no layout. The face name in the result
    // is the one asked for; FaceSelectedFor tells which one was given.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

// Presses and releases a key in the window, through the message loop's keyboard handling.
void PressKey(HWND window, HWND focus, WPARAM key, bool shift = false)
{
    // Starts from the thread's own key table, so that only Shift changes. The high bit, 0x80,
    // means "held down", and the dialog handling reads it to decide whether Tab goes forwards or
    // backwards.
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
    MSG message{focus, WM_KEYDOWN, key, 1, 0, {}};
    // IsDialogMessageW consumes the keys that navigate, such as Tab, and moves the focus itself.
    // Only a key it does not want goes on to the focused control, as in an ordinary message loop.
    if (!IsDialogMessageW(window, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    message.message = WM_KEYUP;
    // The bits of a key release: repeat count 1, bit 30 for "was down before" and bit 31 for "is
    // going up".
    message.lParam = 0xC0000001;
    if (!IsDialogMessageW(window, &message))
        DispatchMessageW(&message);
    // Shift is let go again, since the key table belongs to the thread and would otherwise turn
    // the next plain Tab into Shift+Tab.
    state[VK_SHIFT] = 0;
    SetKeyboardState(state);
}

std::wstring ClassName(HWND hwnd)
{
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// COM for the calling thread, for as long as the object lives.
class ComApartment {
public:
    // Success includes S_FALSE, the answer when the thread has COM already, and each success needs
    // its own CoUninitialize. A failure must not be balanced by one, so the outcome is kept for
    // the destructor.
    ComApartment() : m_initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment()
    {
        if (m_initialized)
            CoUninitialize();
    }
    // A copy would uninitialize COM a second time for a single initialization.
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_initialized;
};

// What a screen reader learns of a control through Microsoft Active Accessibility.
struct Spoken {
    HRESULT found = E_FAIL; // what AccessibleObjectFromWindow answered
    std::wstring name;
    long role = 0;
};

// Asks the control's accessible object for its name and role. When no object is found, the result
// carries the failure code with an empty name and role 0, so callers can tell "no support here"
// from "a control without a name". The calling thread needs COM, which the test provides with a
// ComApartment.
Spoken SpokenOf(HWND control)
{
    Spoken spoken;
    IAccessible* accessible = nullptr;
    // __uuidof rather than IID_IAccessible: mingw-w64's import library of oleacc.dll resolves that name
    // to a code stub, not to the interface's identifier.
    spoken.found = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                              reinterpret_cast<void**>(&accessible));
    if (FAILED(spoken.found) || !accessible)
        return spoken;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    // CHILDID_SELF asks about the object itself and not about one of its children.
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    // A control without a name answers S_FALSE, so only S_OK counts. The length comes from the
    // BSTR, and freeing a null BSTR below is allowed.
    if (accessible->get_accName(self, &name) == S_OK && name)
        spoken.name.assign(name, SysStringLen(name));
    SysFreeString(name);
    VARIANT role;
    VariantInit(&role);
    // A role may also come back as a string; only the numeric form can be compared with the
    // ROLE_SYSTEM constants. VariantClear frees the string in the other case.
    if (accessible->get_accRole(self, &role) == S_OK && role.vt == VT_I4)
        spoken.role = role.lVal;
    VariantClear(&role);
    accessible->Release();
    return spoken;
}

// What this system's accessibility support says of an edit control just after the static text
// "label", asked of a window of the test's own, so that the answer does not depend on the window
// under test.
Spoken SpokenOfAnEditAfterALabel()
{
    // The parent stays hidden. The label is created before the edit control, because the order of
    // creation makes it the preceding sibling, and destroying the parent takes both children with
    // it.
    const HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 40, nullptr, nullptr, nullptr, nullptr);
    CreateWindowExW(0, L"STATIC", L"label", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, parent, nullptr, nullptr, nullptr);
    const HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 60, 0, 100,
                                      20, parent, nullptr, nullptr, nullptr);
    const Spoken spoken = SpokenOf(edit);
    DestroyWindow(parent);
    return spoken;
}

// A drop of the given files, as the shell posts it.
HGLOBAL MakeDrop(const std::vector<fs::path>& files)
{
    // Each path ends with a NUL and one more NUL ends the list: the names "a" and "b" become a,
    // NUL, b, NUL, NUL, that is 5 units or 10 bytes, after a header of 20 bytes.
    std::wstring list;
    for (const fs::path& file : files)
        list += file.wstring() + L'\0';
    list += L'\0';
    const SIZE_T size = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    // GHND gives movable, zeroed memory, so the drop point and the flag for the non-client area
    // stay 0. The handle is not freed here: it travels in the WM_DROPFILES message and belongs to
    // whoever handles that.
    HGLOBAL memory = GlobalAlloc(GHND, size);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset from the start of the block to the first name, which follows the header directly.
    // The flag after it says that the names are UTF-16.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

// The scaling calls of Windows 10, which the headers declare only for builds that require it.
UINT WindowDpi(HWND window)
{
    using Fn = UINT(WINAPI*)(HWND);
    // Looked up at run time, so that the program still starts where user32 lacks the function. The
    // 0 returned then equals none of the scalings tested, so a comparison with it fails instead of
    // passing by accident.
    const auto getDpiForWindow = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return getDpiForWindow ? getDpiForWindow(window) : 0;
}

SIZE WindowSizeForClient(HWND window, SIZE client, UINT dpi)
{
    using Fn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    const auto adjustForDpi = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    // The client area starts at 0,0 and grows outwards, so left and top become negative and the
    // size is a difference. With a frame of 8 on each side, a width of 270 becomes -8 to 278, that
    // is 286. FALSE stands for "no menu".
    RECT frame = {0, 0, client.cx, client.cy};
    if (adjustForDpi)
        adjustForDpi(&frame, GetWindowLongW(window, GWL_STYLE), FALSE, GetWindowLongW(window, GWL_EXSTYLE), dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// Where the controls stand, and how tall their font is, at each scaling the tests put the window in.
struct Layout {
    UINT dpi;
    // Negative, as in LOGFONT: the height of the characters without the internal leading, not that
    // of the whole line.
    LONG fontHeight;
    SIZE client;
    struct {
        TMForm::ControlId id;
        RECT rect;
    } controls[5];
};
// The rows for 120 and 144 dpi are the first one times 1.25 and 1.5, rounded to the nearest pixel
// with halves going up. The client width 270 gives 337.5, so 338, and then 405; the box's width of
// 137 gives 171.25, so 171, and then 205.5, so 206. A change to the design has to be carried into
// all three rows.
const Layout kLayouts[] = {
    {96,
     -12,
     {270, 80},
     {{TMForm::IdLabel1, {24, 20, 72, 32}},
      {TMForm::IdEditAccount, {88, 16, 225, 36}},
      {TMForm::IdButtonConvert, {48, 48, 137, 73}},
      {TMForm::IdButtonQuit, {152, 48, 201, 73}},
      {TMForm::IdButtonHelp, {208, 48, 257, 73}}}},
    {120,
     -15,
     {338, 100},
     {{TMForm::IdLabel1, {30, 25, 90, 40}},
      {TMForm::IdEditAccount, {110, 20, 281, 45}},
      {TMForm::IdButtonConvert, {60, 60, 171, 91}},
      {TMForm::IdButtonQuit, {190, 60, 251, 91}},
      {TMForm::IdButtonHelp, {260, 60, 321, 91}}}},
    {144,
     -18,
     {405, 120},
     {{TMForm::IdLabel1, {36, 30, 108, 48}},
      {TMForm::IdEditAccount, {132, 24, 338, 54}},
      {TMForm::IdButtonConvert, {72, 72, 206, 110}},
      {TMForm::IdButtonQuit, {228, 72, 302, 110}},
      {TMForm::IdButtonHelp, {312, 72, 386, 110}}}},
};

// An unknown scaling is recorded as a failure, which does not end the case, so a valid entry must
// still be returned. The reference points into the static table and stays good.
const Layout& LayoutAt(UINT dpi)
{
    for (const Layout& layout : kLayouts) {
        if (layout.dpi == dpi)
            return layout;
    }
    ADD_FAILURE() << "no layout for " << dpi << " dpi";
    return kLayouts[0];
}

// Compares the client area, then each control's edges and font height, with the row for `dpi`. The
// checks are EXPECTs, so one wrong edge does not hide the others, and the traces name the scaling
// and the control that a failure belongs to.
void ExpectLaidOutFor(const TMForm& form, UINT dpi)
{
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    const Layout& layout = LayoutAt(dpi);
    RECT client{};
    GetClientRect(form.hwnd(), &client);
    // A client rectangle starts at 0,0, so its right and bottom are the width and the height.
    EXPECT_EQ(client.right, layout.client.cx);
    EXPECT_EQ(client.bottom, layout.client.cy);
    for (const auto& control : layout.controls) {
        SCOPED_TRACE(static_cast<int>(control.id));
        const RECT rect = RectInClient(form.hwnd(), form.control(control.id));
        EXPECT_EQ(rect.left, control.rect.left);
        EXPECT_EQ(rect.top, control.rect.top);
        EXPECT_EQ(rect.right, control.rect.right);
        EXPECT_EQ(rect.bottom, control.rect.bottom);
        EXPECT_EQ(FontOf(form.control(control.id)).lfHeight, layout.fontHeight);
    }
}

// The face that the font mapper gives `font`, which is not always the one asked for.
std::wstring FaceSelectedFor(HFONT font)
{
    // The mapper picks a real font only when one is selected into a device context, so the
    // screen's is borrowed for that. The previous font goes back before the release, so the
    // caller's font is not left selected and may be deleted.
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return face;
}

// Counts the position changes (one per SetWindowPos) that a window goes through while it lives.
class PositionChanges {
public:
    // A hook procedure is given no object, so the window watched and the count are static. Only
    // one instance may therefore be alive at a time, and each new one starts again from 0.
    explicit PositionChanges(HWND window)
    {
        s_window = window;
        s_count = 0;
        m_hook = SetWindowsHookExW(WH_CALLWNDPROC, &PositionChanges::record, nullptr, GetCurrentThreadId());
    }
    ~PositionChanges() { UnhookWindowsHookEx(m_hook); }
    int count() const { return s_count; }

private:
    // Runs for each message sent to a window of this thread, before that window handles it. The
    // code is tested first, because lParam is meant to be read as the message only for HC_ACTION.
    // The call is then passed on, so other hooks still see it.
    static LRESULT CALLBACK record(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && message->hwnd == s_window && message->message == WM_WINDOWPOSCHANGING)
            ++s_count;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline HWND s_window = nullptr;
    static inline int s_count = 0;
    HHOOK m_hook = nullptr;
};

// What Windows does when the window is dragged onto a monitor scaled for `dpi`: it asks the window for
// its size there, then hands it a rectangle of that size on the new monitor. Checks the answer, and
// that the window then stands exactly in the rectangle, moved and sized in one step, laid out for
// `dpi`.
void ExpectMoveToMonitorAt(const TMForm& form, UINT dpi)
{
    SCOPED_TRACE(testing::Message() << "moved to a monitor at " << dpi << " dpi");
    const HWND window = form.hwnd();
    const SIZE client = LayoutAt(dpi).client;
    // The expected size comes from the system's own calculation for the target scaling: the client
    // area of the layout table plus the frame.
    const SIZE wanted = WindowSizeForClient(window, client, dpi);
    // Filled with 1 by 1, a size no layout has, so that a window which returns true without
    // setting the size is caught.
    SIZE answer = {1, 1};
    EXPECT_TRUE(SendMessageW(window, 0x02E4 /* WM_GETDPISCALEDSIZE */, dpi, reinterpret_cast<LPARAM>(&answer)));
    EXPECT_EQ(answer.cx, wanted.cx);
    EXPECT_EQ(answer.cy, wanted.cy);

    // Wine draws the frame for the system's scaling whatever the message says: the rectangle is made
    // for the frame drawn, so that the client area shows whether the window took the rectangle whole.
    RECT before{};
    RECT drawnClient{};
    GetWindowRect(window, &before);
    GetClientRect(window, &drawnClient);
    // What the frame takes up at present: the whole window less its client area.
    const SIZE frame = {before.right - before.left - drawnClient.right,
                        before.bottom - before.top - drawnClient.bottom};
    // Shifted by 240 and 30, so that a window which only resizes itself and stays where it was
    // fails the checks of left and top.
    const RECT suggested = {before.left + 240, before.top + 30, before.left + 240 + client.cx + frame.cx,
                            before.top + 30 + client.cy + frame.cy};
    // Starts counting just before the message. SendMessageW returns only when the window has
    // finished with it, so the count read next is complete.
    PositionChanges changes(window);
    // The message carries the horizontal scaling in the low word and the vertical one in the high
    // word; on Windows the two are equal.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(changes.count(), 1) << "the window must move and size itself in one step";
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left, suggested.left);
    EXPECT_EQ(after.top, suggested.top);
    EXPECT_EQ(after.right, suggested.right);
    EXPECT_EQ(after.bottom, suggested.bottom);
    ExpectLaidOutFor(form, dpi);
}

// What the child processes of the tests below are told to check.
const char kChildCheck[] = "ZUMBREL_WINDOW_TEST_CHILD";

// Without the variable the case is skipped, so an ordinary run passes over the child cases.
// RunThisProgram sets it, and the calls spell the same name out as a wide string, so the two
// spellings must stay alike. GTEST_SKIP returns from the function, which is why this is a macro.
#define SKIP_UNLESS_CHILD(what)                                                                                        \
    do {                                                                                                               \
        const char* check = std::getenv(kChildCheck);                                                                  \
        if (!check || std::string(check) != (what))                                                                    \
            GTEST_SKIP() << "runs only as the child process of another case, which prepares the system for it";        \
    } while (false)

// Stands first in its cases, before any ScopedRegistryValue is made, so that the registry of a
// real Windows is left alone.
#define SKIP_UNLESS_WINE()                                                                                             \
    do {                                                                                                               \
        if (!RunsUnderWine())                                                                                          \
            GTEST_SKIP() << "changes the system's scaling or font substitutes for a child process, which only Wine "   \
                            "applies at once; on Windows the checklist covers it";                                     \
    } while (false)

class Win32MainForm : public ::testing::Test {
public:
    void SetUp() override
    {
        // A skip leaves SetUp at once. TearDown still runs then, with no form made, so it must
        // manage without one.
        SKIP_WITHOUT_DISPLAY();
        DeleteStoredSettings();
        // Both names hold Japanese characters and a space, so every conversion also shows that
        // paths survive without being squeezed through a narrower character set or split at
        // blanks.
        m_programDir = m_temp.path() / L"プログラム フォルダ";
        fs::create_directories(m_programDir);
        m_csv = m_temp.path() / L"入出金明細 1.csv";
        CopyFixture(kCsvFixture, m_csv);
    }

    void TearDown() override
    {
        // The form goes first and its leftover messages are run, so that nothing can write a
        // number back after the settings are deleted.
        m_form.reset();
        PumpPending();
        DeleteStoredSettings();
    }

    // Creates the window and shows it; `Active` waits until it is active with the focus in the box.
    void Create(std::vector<fs::path> arguments = {}, int showCommand = SW_SHOWNORMAL,
                RegistryAccountStore* store = nullptr)
    {
        // The new form is built before the assignment destroys the old one. Cases that create
        // several therefore reset m_form at the end of each round, so that two windows never share
        // the seams and the registry. The last part stands in for ending the program: it only
        // counts the requests.
        m_form = std::make_unique<TMForm>(TMForm::Parts{m_host, m_picker, store ? *store : m_store,
                                                        std::move(arguments), Statement(),
                                                        m_programDir / L"Zumbrel.chm", [this] { ++m_quitRequests; }});
        ASSERT_TRUE(m_form->create(GetModuleHandleW(nullptr), showCommand));
    }

    void CreateActive(std::vector<fs::path> arguments = {}, RegistryAccountStore* store = nullptr)
    {
        Create(std::move(arguments), SW_SHOWNORMAL, store);
        // Another program on the same display (a test beside this one, Wine's own start-up in a new
        // prefix) may take the foreground while the window is made: it is asked for again until it
        // has it, and then the window itself must put the focus into the box.
        SetForegroundWindow(m_form->hwnd());
        ASSERT_TRUE(PumpUntil(
            [this] {
                if (GetForegroundWindow() != m_form->hwnd())
                    SetForegroundWindow(m_form->hwnd());
                return GetFocus() == Edit();
            },
            m_form->hwnd()))
            << "the focus never reached the account number box";
        PumpPending(m_form->hwnd());
    }

    HWND Edit() const { return m_form->control(TMForm::IdEditAccount); }
    // Despite its name it returns any control, and the cases use it for the label and the box too.
    HWND Button(TMForm::ControlId id) const { return m_form->control(id); }
    fs::path Statement() const { return m_programDir / L"Zumbrel.ofx"; }
    // Replaces the whole text in one go, without keystrokes and without moving the focus, so
    // nothing is stored until something makes the box lose the focus or starts a conversion.
    void Type(const wchar_t* text) { SendMessageW(Edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }
    void Click(TMForm::ControlId id)
    {
        // BM_CLICK acts as a press and release of the mouse button, so the button takes the focus
        // before it reports the click. Clicking thus also exercises the storing of the number when
        // the box is left.
        SendMessageW(Button(id), BM_CLICK, 0, 0);
        PumpPending(m_form ? m_form->hwnd() : nullptr);
    }
    // Cuts out what stands between <ACCTID> and the next '<'; 8 is the length of the tag. With the
    // tag at 10 and the text "77", the next '<' is at 20, and 20 - 10 - 8 gives 2 characters.
    // Escapes such as &lt; are returned as written. An empty number gives "", which differs from
    // the answer for a file without the tag.
    std::string StatementAccount() const
    {
        const std::string ofx = ReadBytes(Statement());
        const std::size_t start = ofx.find("<ACCTID>");
        if (start == std::string::npos)
            return "(no statement)";
        return ofx.substr(start + 8, ofx.find('<', start + 8) - start - 8);
    }

    TempDir m_temp;
    fs::path m_programDir;
    fs::path m_csv;
    RecordingHost m_host;
    RecordingPicker m_picker;
    RegistryAccountStore m_store;
    int m_quitRequests = 0;
    // Declared last and so destroyed first, while the host, the picker and the store it works with
    // still exist.
    std::unique_ptr<TMForm> m_form;
};

TEST_F(Win32MainForm, LayoutTextsAndFontsAreTheDesignedOnesAt96Dpi)
{
    CreateActive();
    const HWND window = m_form->hwnd();
    EXPECT_EQ(Text(window), L"Zumbrel");
    ExpectLaidOutFor(*m_form, 96);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    // WS_THICKFRAME is the border that can be dragged to resize the window.
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "the border must be fixed";
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);

    // Only the Convert button is bold. The box starts empty because SetUp has deleted any stored
    // number.
    const struct {
        TMForm::ControlId id;
        const wchar_t* text;
        bool bold;
    } controls[] = {
        {TMForm::IdLabel1, L"口座番号", false},   {TMForm::IdEditAccount, L"", false},
        {TMForm::IdButtonConvert, L"変換", true}, {TMForm::IdButtonQuit, L"終了", false},
        {TMForm::IdButtonHelp, L"ヘルプ", false},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(static_cast<int>(c.id));
        const HWND control = Button(c.id);
        EXPECT_EQ(Text(control), c.text);
        const LOGFONTW font = FontOf(control);
        EXPECT_EQ(font.lfHeight, -12);
        EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET);
        EXPECT_EQ(std::wstring(font.lfFaceName), L"ＭＳ Ｐゴシック");
        EXPECT_EQ(font.lfWeight, c.bold ? FW_BOLD : FW_NORMAL);
        // In the text of a button or a label, '&' would underline the next character and make it
        // an Alt shortcut.
        EXPECT_EQ(Text(control).find(L'&'), std::wstring::npos) << "no accelerator";
        // Relies on the three buttons being numbered from IdButtonConvert upwards. The same style
        // bits mean something else for a label or an edit control, so those are left out.
        if (c.id >= TMForm::IdButtonConvert) {
            EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << "no default button";
        }
    }
}

TEST_F(Win32MainForm, AMoveToAMonitorOfAnotherScalingTakesTheSuggestedRectangleInOneStep)
{
    CreateActive();
    // Each move starts from the layout the last one left, so rounding must not add up. The box is
    // 206 wide at 144 dpi; scaling that to 120 would give 171.67, so 172, where the table wants
    // 171. The last move must bring back exactly the designed sizes.
    for (const UINT dpi : {144u, 120u, 96u})
        ExpectMoveToMonitorAt(*m_form, dpi);
}

// Windows creates the window at the scaling of the monitor it opens on; Wine at the system's, which a
// process takes when it starts: each scaling gets a child process of its own.
TEST_F(Win32MainForm, WindowsCreatedAt120And144DpiAreLaidOutForThem)
{
    SKIP_UNLESS_WINE();
    for (const DWORD dpi : {120u, 144u}) {
        SCOPED_TRACE(testing::Message() << dpi << " dpi");
        // Lives until the end of the round, so the value is in place when the child starts and
        // reads it.
        const ScopedRegistryValue systemDpi(L"Control Panel\\Desktop", L"LogPixels", dpi);
        // The text names the case below by fixture and name, so renaming one means changing the
        // other. A gtest program ends with 0 when none of its cases failed.
        EXPECT_EQ(
            RunThisProgram(L"Win32MainForm.ChildCreatedAtTheSystemsDpi",
                           {{L"ZUMBREL_WINDOW_TEST_CHILD", L"dpi"}, {L"ZUMBREL_SYSTEM_DPI", std::to_wstring(dpi)}}),
            0);
    }
}

TEST_F(Win32MainForm, ChildCreatedAtTheSystemsDpi)
{
    SKIP_UNLESS_CHILD("dpi");
    // Read only after the skip above, since the parent sets this variable together with the one
    // checked there and an ordinary run has neither.
    const UINT dpi = static_cast<UINT>(std::atoi(std::getenv("ZUMBREL_SYSTEM_DPI")));
    CreateActive();
    // An ASSERT, because at a wrong scaling every later comparison would fail and hide the real
    // cause.
    ASSERT_EQ(WindowDpi(m_form->hwnd()), dpi) << "the system's scaling did not take";
    ExpectLaidOutFor(*m_form, dpi);
    // Dragged onto a monitor of the designed scaling, the window comes back to its designed size.
    ExpectMoveToMonitorAt(*m_form, 96);
}

// Windows matches the face by its Japanese name only where the system's locale is Japanese.
TEST_F(Win32MainForm, OutsideJapanTheFontIsAskedForByItsEnglishName)
{
    SKIP_UNLESS_WINE();
    const ScopedRegistryValue onlyEnglish(L"Software\\Wine\\Fonts\\Replacements", L"ＭＳ Ｐゴシック", nullptr);
    // The two locale variables go to the child alone; Wine takes the locale of a process from its
    // environment.
    EXPECT_EQ(RunThisProgram(L"Win32MainForm.ChildOutsideJapan",
                             {{L"ZUMBREL_WINDOW_TEST_CHILD", L"font"}, {L"LANG", L"C.UTF-8"}, {L"LC_ALL", L"C.UTF-8"}}),
              0);
}

TEST_F(Win32MainForm, ChildOutsideJapan)
{
    SKIP_UNLESS_CHILD("font");
    const UniqueFont japaneseName(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 0, 0, 0,
                                              DEFAULT_PITCH | FF_DONTCARE, L"ＭＳ Ｐゴシック"));
    // Proves that the preparation worked: if the Japanese name still found its font, the checks
    // below would say nothing about the choice of the English one.
    ASSERT_NE(FaceSelectedFor(japaneseName.get()), L"ＭＳ Ｐゴシック") << "the Japanese name must not be known here";
    CreateActive();
    for (const auto id : {TMForm::IdLabel1, TMForm::IdEditAccount, TMForm::IdButtonConvert, TMForm::IdButtonQuit,
                          TMForm::IdButtonHelp}) {
        SCOPED_TRACE(static_cast<int>(id));
        const HFONT font = reinterpret_cast<HFONT>(SendMessageW(Button(id), WM_GETFONT, 0, 0));
        // Two different questions: FontOf shows the name the window asked for, FaceSelectedFor the
        // face the mapper really gave. The case needs both to be the English name.
        EXPECT_EQ(std::wstring(FontOf(Button(id)).lfFaceName), L"MS PGothic");
        EXPECT_EQ(FaceSelectedFor(font), L"MS PGothic");
        EXPECT_EQ(FontOf(Button(id)).lfHeight, -12);
    }
}

// A window with the user's own rights lets a drop's messages through from less privileged programs; an
// elevated one keeps Windows' filter, so that programs without an administrator's rights cannot make
// it convert and "open" with its rights.
struct FilterChange {
    HWND window;
    UINT message;
    DWORD action;
};
// Global, because the replacement is called like the system function and has no way to receive an
// object of the test's.
std::vector<FilterChange> g_filterChanges;
// Set only while MessagesLetThroughByANewWindow creates the window; the replacement function must
// not be called at any other time.
ImportReplacement* g_filterImport = nullptr;

BOOL WINAPI RecordFilterChange(HWND window, UINT message, DWORD action, PCHANGEFILTERSTRUCT status)
{
    // Notes the call, then hands it to the real function with the same arguments, so the window
    // gets the true result and behaves as usual.
    g_filterChanges.push_back({window, message, action});
    using Fn = BOOL(WINAPI*)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);
    return reinterpret_cast<Fn>(g_filterImport->original())(window, message, action, status);
}

// Reads the elevation from the process token directly, so that the cases can hold it against the
// answer of RunsElevated.
bool TokenIsElevated()
{
    HANDLE token = nullptr;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
    CloseHandle(token);
    return elevation.TokenIsElevated != 0;
}

// The messages of a drop that the window let through from any process, as it was created.
std::vector<UINT> MessagesLetThroughByANewWindow(const std::function<void()>& create, HWND& window)
{
    // Must be in place before the window is created, because the calls to be recorded happen
    // during its creation.
    ImportReplacement replacement("user32.dll", "ChangeWindowMessageFilterEx",
                                  reinterpret_cast<void*>(&RecordFilterChange));
    EXPECT_NE(replacement.original(), nullptr) << "the window does not import ChangeWindowMessageFilterEx";
    g_filterImport = &replacement;
    g_filterChanges.clear();
    // Creating also fills in `window`. It is passed by reference for that reason: its value is of
    // use only after this call.
    create();
    // Cleared because it points to a local object that is gone when this function returns.
    g_filterImport = nullptr;
    std::vector<UINT> allowed;
    for (const FilterChange& change : g_filterChanges) {
        // Keeps only the messages allowed for the window under test; calls for other windows or
        // with other actions do not count.
        if (change.window == window && change.action == MSGFLT_ALLOW)
            allowed.push_back(change.message);
    }
    // Sorted, so that the order in which the window makes its calls does not matter.
    std::sort(allowed.begin(), allowed.end());
    return allowed;
}

// Must stay in ascending order, to match the sorted list it is compared with: 0x0049, 0x004A,
// 0x0233.
const std::vector<UINT> kDropMessages = {0x0049u, static_cast<UINT>(WM_COPYDATA), static_cast<UINT>(WM_DROPFILES)};

TEST_F(Win32MainForm, OnlyAWindowWithoutAdministratorRightsLetsDropsThroughFromAnyProcess)
{
    HWND window = nullptr;
    const auto allowed = MessagesLetThroughByANewWindow(
        [&] {
            CreateActive();
            window = m_form->hwnd();
        },
        window);
    ASSERT_EQ(RunsElevated(), TokenIsElevated());
    if (TokenIsElevated())
        EXPECT_EQ(allowed, std::vector<UINT>()) << "an elevated window let a drop's messages through";
    else
        EXPECT_EQ(allowed, kDropMessages);
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

    // The other rights, where this process can give them to a child: an elevated one its user's own.
    const HANDLE limited = LimitedTokenOrNull();
    if (!limited) {
        std::printf("The window with the user's own rights where this runs elevated: not shown here, this process is "
                    "not elevated\n");
        return;
    }
    EXPECT_EQ(RunThisProgram(L"Win32MainForm.ChildWithTheUsersOwnRights", {{L"ZUMBREL_WINDOW_TEST_CHILD", L"limited"}},
                             limited),
              0);
    CloseHandle(limited);
}

TEST_F(Win32MainForm, ChildWithTheUsersOwnRights)
{
    SKIP_UNLESS_CHILD("limited");
    ASSERT_FALSE(TokenIsElevated()) << "the child was started elevated";
    EXPECT_FALSE(RunsElevated());
    HWND window = nullptr;
    EXPECT_EQ(MessagesLetThroughByANewWindow(
                  [&] {
                      CreateActive();
                      window = m_form->hwnd();
                  },
                  window),
              kDropMessages);
}

TEST_F(Win32MainForm, TabOrderIsBoxConvertQuitHelp)
{
    CreateActive();
    const HWND window = m_form->hwnd();
    // Begins with the control after the box, where CreateActive leaves the focus, and ends with
    // the box, so the wrap from the last control to the first is covered too.
    const HWND expected[] = {Button(TMForm::IdButtonConvert), Button(TMForm::IdButtonQuit),
                             Button(TMForm::IdButtonHelp), Edit()};
    for (const HWND next : expected) {
        PressKey(window, GetFocus(), VK_TAB);
        PumpPending(window);
        EXPECT_EQ(GetFocus(), next);
    }
    // The focus is back in the box, the first control, so one step backwards has to wrap round to
    // the last.
    PressKey(window, GetFocus(), VK_TAB, true);
    EXPECT_EQ(GetFocus(), Button(TMForm::IdButtonHelp)) << "Shift+Tab goes back";
}

// The box has no text of its own: screen readers name it after the static text just before it among
// the window's children (Narrator: "口座番号, edit"). A change of the creation order would lose
// that name with nothing to see.
TEST_F(Win32MainForm, ScreenReadersNameTheBoxAfterTheLabelBeforeIt)
{
    CreateActive();
    // Among siblings, the previous window is the one created earlier, as long as nothing reorders
    // them.
    const HWND before = GetWindow(Edit(), GW_HWNDPREV);
    // Compared without regard to case, since window class names are not case-sensitive.
    EXPECT_EQ(lstrcmpiW(ClassName(before).c_str(), L"Static"), 0)
        << "a static text control must come just before the box";
    EXPECT_EQ(Text(before), L"口座番号");

    const ComApartment com;
    // Asked before the form's own box, to tell a system that cannot answer from a form that is
    // wrong. The checks of the order have already run, so a skip below does not lose them.
    const Spoken probe = SpokenOfAnEditAfterALabel();
    if (FAILED(probe.found))
        GTEST_SKIP() << "this system's accessibility support (oleacc) has no object for an edit control (HRESULT 0x"
                     << std::hex << static_cast<unsigned long>(probe.found)
                     << "), so what a screen reader hears cannot be asked here; the order above is what Windows "
                        "needs";
    if (probe.name != L"label")
        GTEST_SKIP() << "this system's accessibility support (oleacc) names an edit control \"" << probe.name
                     << "\", not after the static text before it, so what a screen reader hears cannot be asked "
                        "here; the order above is what Windows needs";
    const Spoken box = SpokenOf(Edit());
    EXPECT_EQ(box.name, L"口座番号");
    EXPECT_EQ(box.role, ROLE_SYSTEM_TEXT);
}

TEST_F(Win32MainForm, MovingTheFocusToAnotherControlStoresTheNumber)
{
    // The moves are functions that receive the fixture, so one loop can run them all against a
    // fresh window each time.
    const struct {
        const char* how;
        std::function<void(Win32MainForm&)> move;
    } moves[] = {
        {"SetFocus on Convert", [](Win32MainForm& t) { SetFocus(t.Button(TMForm::IdButtonConvert)); }},
        {"SetFocus on Help", [](Win32MainForm& t) { SetFocus(t.Button(TMForm::IdButtonHelp)); }},
        {"Tab", [](Win32MainForm& t) { PressKey(t.m_form->hwnd(), t.Edit(), VK_TAB); }},
        {"Shift+Tab", [](Win32MainForm& t) { PressKey(t.m_form->hwnd(), t.Edit(), VK_TAB, true); }},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.how);
        // Deleted in every round; otherwise the number stored by the previous move would satisfy
        // the checks of this one.
        DeleteStoredSettings();
        CreateActive();
        // The leading zero and the Japanese text show that the value is kept as text and never
        // turned into a number.
        Type(L"0123456 口座");
        move.move(*this);
        PumpPending(m_form->hwnd());
        const StoredValue stored = ReadStoredAccountId();
        EXPECT_TRUE(stored.present);
        EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(stored.text, L"0123456 口座");
        m_form.reset();
    }
    EXPECT_TRUE(m_host.applicationErrors.empty());
}

TEST_F(Win32MainForm, TheNumberIsStoredEveryTimeEvenUnchanged)
{
    CreateActive();
    Type(L"111");
    SetFocus(Button(TMForm::IdButtonQuit));
    PumpPending(m_form->hwnd());
    // Changes the registry behind the window's back. Leaving the box again without typing must
    // overwrite it; a form that compared the text with what it last stored would leave "changed
    // elsewhere" standing. The size includes the closing NUL.
    StoreRaw(REG_SZ, L"changed elsewhere", sizeof L"changed elsewhere");
    SetFocus(Edit());
    SetFocus(Button(TMForm::IdButtonHelp));
    PumpPending(m_form->hwnd());
    EXPECT_EQ(ReadStoredAccountId().text, L"111");
}

TEST_F(Win32MainForm, LeavingTheWindowOrAMessageBoxStoresNothing)
{
    CreateActive();
    Type(L"typed, not stored");

    // Another window of the program's takes the focus: the window is deactivated.
    const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 50, nullptr,
                                       nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    SetActiveWindow(other);
    // The check that follows means something only once the other window is active, for only then
    // has the box lost the focus.
    PumpUntil([&] { return GetActiveWindow() == other; });
    EXPECT_FALSE(ReadStoredAccountId().present);
    DestroyWindow(other);
    SetForegroundWindow(m_form->hwnd());
    // The next step needs the box to have the focus again, since a message box could not take it
    // away otherwise.
    ASSERT_TRUE(PumpUntil([this] { return GetFocus() == Edit(); }, m_form->hwnd()))
        << "the focus must come back to the box";

    // A message box of the window's own takes the focus.
    SeenBox seen;
    // Set up beforehand, because MessageBoxW does not return until the box is closed.
    CloseNextMessageBox(seen);
    MessageBoxW(m_form->hwnd(), L"box", L"box", MB_OK);
    // Shows that the box was really open, so that the missing value afterwards is not just the
    // result of nothing having happened.
    EXPECT_EQ(seen.caption, L"box");
    EXPECT_FALSE(ReadStoredAccountId().present);

    // Closing the window.
    SendMessageW(m_form->hwnd(), WM_CLOSE, 0, 0);
    PumpPending();
    EXPECT_FALSE(ReadStoredAccountId().present);
    EXPECT_EQ(m_quitRequests, 1) << "the close box ends the program";
}

// The window is left and comes back: the focus is where it was, in the box or on a button.
TEST_F(Win32MainForm, TheFocusComesBackWhereItWas)
{
    for (const TMForm::ControlId id : {TMForm::IdEditAccount, TMForm::IdButtonHelp}) {
        SCOPED_TRACE(id);
        CreateActive();
        const HWND focused = m_form->control(id);
        SetFocus(focused);
        PumpPending(m_form->hwnd());
        const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 50, nullptr,
                                           nullptr, nullptr, nullptr);
        SetForegroundWindow(other);
        SetActiveWindow(other);
        PumpUntil([&] { return GetActiveWindow() == other; });
        DestroyWindow(other);
        SetForegroundWindow(m_form->hwnd());
        EXPECT_TRUE(PumpUntil([&] { return GetFocus() == focused; }, m_form->hwnd()));
        m_form.reset();
    }
}

TEST_F(Win32MainForm, ConvertStoresTheNumberFirstThenConvertsTheChosenFile)
{
    CreateActive();
    // The blanks must survive in the registry and the statement alike, while &, < and > must be
    // escaped in the statement only.
    Type(L"  口座&<1>");
    StoredValue atDialog;
    // Reads the registry at the moment the picker is called. Reading it after the click could not
    // show whether the number was stored before or after the dialog.
    m_picker.onChoose = [&] { atDialog = ReadStoredAccountId(); };
    m_picker.answers = {Utf8FromPath(m_csv)};
    Click(TMForm::IdButtonConvert);

    EXPECT_EQ(m_picker.calls, 1);
    EXPECT_EQ(m_picker.lastOwner, m_form->hwnd()) << "the dialog is modal to the window";
    EXPECT_EQ(atDialog.text, L"  口座&<1>") << "the number is stored before the dialog opens";
    EXPECT_TRUE(m_host.errors.empty());
    // An ASSERT, since the next line reads the first element.
    ASSERT_EQ(m_host.opened.size(), 1u);
    EXPECT_EQ(m_host.opened[0], Statement());
    EXPECT_EQ(StatementAccount(), "  口座&amp;&lt;1&gt;") << "the number goes in as UTF-8";
}

TEST_F(Win32MainForm, AnEmptyBoxIsStoredAndWrittenEmpty)
{
    CreateActive();
    m_picker.answers = {Utf8FromPath(m_csv)};
    Click(TMForm::IdButtonConvert);
    const StoredValue stored = ReadStoredAccountId();
    // Tells an empty number that was stored from no value at all, which would give an empty text
    // as well.
    EXPECT_TRUE(stored.present);
    EXPECT_EQ(stored.text, L"");
    // An empty answer also proves that a statement was written, for without one the text would be
    // "(no statement)".
    EXPECT_EQ(StatementAccount(), "");
}

TEST_F(Win32MainForm, ACancelledDialogDoesNothingAndAMissingFileIsReported)
{
    CreateActive();
    Click(TMForm::IdButtonConvert); // no answer queued: Cancel
    EXPECT_EQ(m_picker.calls, 1);
    EXPECT_TRUE(m_host.errors.empty());
    EXPECT_TRUE(m_host.opened.empty());
    EXPECT_FALSE(fs::exists(Statement()));

    m_picker.answers = {Utf8FromPath(m_temp.path() / L"ない.csv")};
    Click(TMForm::IdButtonConvert);
    ASSERT_EQ(m_host.errors.size(), 1u);
    EXPECT_EQ(m_host.errors[0].caption, "エラー");
    EXPECT_EQ(m_host.errors[0].text, "CSVファイルを開けません");
    EXPECT_TRUE(m_host.opened.empty());
}

TEST_F(Win32MainForm, LoadsTheStoredNumberAsTheRegistryHoldsIt)
{
    // The lengths are given because the data holds NULs, at which a plain literal would be cut:
    // L"12345\0" with 6 is 12 bytes. The literal with "123" and "45" is written in two pieces,
    // since "\045" would be read as one octal escape. The number is two units, 4 bytes, as a
    // REG_DWORD needs.
    const struct {
        const char* what;
        DWORD type;
        std::wstring data; // raw bytes as UTF-16 units
        std::wstring box;
        bool wrongType;
    } cases[] = {
        {"a string", REG_SZ, std::wstring(L"12345\0", 6), L"12345", false},
        {"a string cut at its first NUL", REG_SZ,
         std::wstring(L"123\0"
                      L"45\0",
                      7),
         L"123", false},
        {"an expandable string, not expanded", REG_EXPAND_SZ, std::wstring(L"%USERNAME%\0", 11), L"%USERNAME%", false},
        {"an empty string", REG_SZ, std::wstring(L"\0", 1), L"", false},
        {"an empty binary value", REG_BINARY, L"", L"", false},
        {"a number", REG_DWORD, std::wstring(L"\x0001\0", 2), L"", true},
        {"a binary value with data", REG_BINARY, L"ab", L"", true},
        {"a list of strings", REG_MULTI_SZ, std::wstring(L"a\0\0", 3), L"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteStoredSettings();
        // The host outlives each round's form, so errors from the round before must be removed.
        m_host.applicationErrors.clear();
        StoreRaw(c.type, c.data.data(), static_cast<DWORD>(c.data.size() * sizeof(wchar_t)));
        CreateActive();
        EXPECT_EQ(Text(Edit()), c.box);
        if (c.wrongType) {
            // A wrong type gives exactly one message and an empty box, and the window opens all
            // the same.
            ASSERT_EQ(m_host.applicationErrors.size(), 1u);
            EXPECT_EQ(m_host.applicationErrors[0], "'AccountId' のデータ型が不正です.");
        } else {
            EXPECT_TRUE(m_host.applicationErrors.empty());
        }
        m_form.reset();
    }
}

TEST_F(Win32MainForm, TheKeyIsCreatedAtTheFirstShow)
{
    CreateActive();
    HKEY key = nullptr;
    // Opens the key without creating it, so success means that the form made it. The value itself
    // must still be missing, as showing the window stores no number.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Orvandel\\Zumbrel", 0, KEY_READ, &key), ERROR_SUCCESS);
    if (key)
        RegCloseKey(key);
    EXPECT_FALSE(ReadStoredAccountId().present);
    EXPECT_EQ(Text(Edit()), L"");
    EXPECT_TRUE(m_host.applicationErrors.empty());
}

TEST_F(Win32MainForm, AFailedStoreIsShownAndTheBoxKeepsItsText)
{
    // A key removed while the store holds it open: nothing can be created below it any more.
    const wchar_t scratch[] = L"Software\\Orvandel\\ZumbrelTestRemoved";
    HKEY removed = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, scratch, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &removed, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, scratch), ERROR_SUCCESS);
    RegistryAccountStore failing(removed, L"Zumbrel");
    CreateActive({}, &failing);
    Type(L"987");
    m_picker.answers = {Utf8FromPath(m_csv)};
    Click(TMForm::IdButtonConvert);
    PumpUntil([this] { return !m_host.applicationErrors.empty(); });

    ASSERT_EQ(m_host.applicationErrors.size(), 1u);
    EXPECT_EQ(m_host.applicationErrors[0], "'AccountId' の設定に失敗しました.");
    EXPECT_EQ(Text(Edit()), L"987");
    EXPECT_EQ(m_picker.calls, 0) << "the click whose store failed must do nothing";

    // A drop stores first too, and a failed store stops it.
    SetFocus(Edit());
    m_host.applicationErrors.clear();
    PostMessageW(m_form->hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({m_csv})), 0);
    PumpUntil([this] { return !m_host.applicationErrors.empty(); });
    ASSERT_EQ(m_host.applicationErrors.size(), 1u);
    EXPECT_TRUE(m_host.opened.empty());
    EXPECT_FALSE(fs::exists(Statement()));

    // Stores that fail again before the message has shown add no second message.
    SetFocus(Edit());
    PumpPending(m_form->hwnd());
    m_host.applicationErrors.clear();
    SetFocus(Button(TMForm::IdButtonQuit));
    SetFocus(Edit());
    SetFocus(Button(TMForm::IdButtonHelp));
    PumpPending(m_form->hwnd());
    EXPECT_EQ(m_host.applicationErrors.size(), 1u);
    m_form.reset();
    RegCloseKey(removed);
}

TEST_F(Win32MainForm, ADroppedFileConvertsAsConvertDoes)
{
    StoreRaw(REG_SZ, L"55", sizeof L"55");
    CreateActive();
    // Typed, and the focus still in the box: the drop stores the number before converting.
    Type(L"77");
    PostMessageW(m_form->hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({m_csv})), 0);
    ASSERT_TRUE(PumpUntil([this] { return !m_host.opened.empty(); }));
    EXPECT_EQ(m_host.opened[0], Statement());
    EXPECT_EQ(StatementAccount(), "77");
    EXPECT_EQ(ReadStoredAccountId().text, L"77");
    EXPECT_EQ(m_picker.calls, 0) << "a drop asks for no file";

}

// The fixture's header and each of its transactions, with their line ends.
std::vector<std::string> FixtureLines(const fs::path& csv)
{
    std::vector<std::string> lines;
    const std::string bytes = ReadBytes(csv);
    for (std::size_t from = 0; from < bytes.size();) {
        const std::size_t end = bytes.find('\n', from);
        lines.push_back(bytes.substr(from, end - from + 1));
        from = end + 1;
    }
    return lines;
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Two downloads that overlap, dropped together in the wrong order, make the statement of the whole
// period, as one download of it does.
TEST_F(Win32MainForm, SeveralDroppedFilesMakeOneStatement)
{
    const std::vector<std::string> lines = FixtureLines(m_csv);
    ASSERT_EQ(lines.size(), 3u);
    // The later file alone lacks the first transaction; the earlier holds both.
    const fs::path first = m_temp.path() / L"4月.csv";
    const fs::path second = m_temp.path() / L"4月 後半.csv";
    WriteBytes(first, lines[0] + lines[1] + lines[2]);
    WriteBytes(second, lines[0] + lines[2]);
    RecordingHost reference;
    ConvertStatement(m_csv, m_temp.path() / L"whole.ofx", ConvParam{"77"}, reference);
    ASSERT_EQ(reference.opened.size(), 1u);

    CreateActive();
    Type(L"77");
    PostMessageW(m_form->hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({second, first})), 0);
    ASSERT_TRUE(PumpUntil([this] { return !m_host.opened.empty(); }));
    EXPECT_EQ(m_host.opened, std::vector<fs::path>{Statement()});
    EXPECT_TRUE(m_host.errors.empty());
    EXPECT_TRUE(m_host.warnings.empty());
    EXPECT_TRUE(ReadBytes(Statement()) == ReadBytes(m_temp.path() / L"whole.ofx"));
}

// A statement with a warning is written and handed over all the same, once the box that lists the
// warnings was closed; a clean file shows no box. By a click, a drop and the command line alike.
TEST_F(Win32MainForm, WhatTheChecksFindIsShownBeforeTheHandOver)
{
    const std::vector<std::string> lines = FixtureLines(m_csv);
    std::string broken = lines[2];
    broken.replace(broken.find("\"115000\""), 8, "\"114000\"");
    const fs::path gap = m_temp.path() / L"history.csv";
    WriteBytes(gap, lines[0] + lines[1] + broken);
    const std::string box = "The statement was written. Look at these before you import it:\n"
                            "history.csv, line 3: the balance 114000 is not 115000, the previous balance 120000 less "
                            "the amount paid out 5000; a line may be missing or misread";
    for (const char* way : {"click", "drop", "command line"}) {
        for (const bool balanceGap : {false, true}) {
            SCOPED_TRACE(std::string(way) + (balanceGap ? ", a balance gap" : ", a clean file"));
            const fs::path csv = balanceGap ? gap : m_csv;
            m_host = RecordingHost();
            fs::remove(Statement());
            if (std::string(way) == "command line") {
                Create({csv});
                ASSERT_TRUE(PumpUntil([this] { return m_quitRequests != 0; }));
                m_quitRequests = 0;
            } else {
                CreateActive();
                if (std::string(way) == "click") {
                    m_picker.answers = {Utf8FromPath(csv)};
                    Click(TMForm::IdButtonConvert);
                } else {
                    PostMessageW(m_form->hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({csv})), 0);
                    ASSERT_TRUE(PumpUntil([this] { return !m_host.opened.empty(); }));
                }
            }
            EXPECT_TRUE(m_host.errors.empty());
            EXPECT_EQ(m_host.opened, std::vector<fs::path>{Statement()});
            if (balanceGap) {
                ASSERT_EQ(m_host.warnings.size(), 1u);
                EXPECT_EQ(m_host.warnings[0].caption, "Zumbrel: check the statement");
                EXPECT_EQ(m_host.warnings[0].text, box);
                EXPECT_EQ(m_host.openedBeforeWarnings, 0u);
            } else {
                EXPECT_TRUE(m_host.warnings.empty());
            }
            m_form.reset();
            PumpPending();
        }
    }
}

TEST_F(Win32MainForm, OneArgumentConvertsWithTheStoredNumberAndEnds)
{
    const struct {
        const char* what;
        bool csvExists;
        std::string error;
    } cases[] = {
        {"a good file", true, ""},
        {"a missing file still ends", false, "CSVファイルを開けません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_host.errors.clear();
        m_host.opened.clear();
        m_quitRequests = 0;
        // Stored before the window is created, because with an argument the conversion starts by
        // itself and nobody types a number. The size includes the closing NUL.
        StoreRaw(REG_SZ, L"4711", sizeof L"4711");
        const fs::path csv = c.csvExists ? m_csv : m_temp.path() / L"ない.csv";
        // Create and not CreateActive: this window closes on its own, so waiting for the focus
        // could miss it.
        Create({csv});
        // Kept now, so that the handle can still be tested after the window has gone.
        const HWND window = m_form->hwnd();
        ASSERT_TRUE(PumpUntil([this] { return m_quitRequests > 0; })) << "the program did not end";
        EXPECT_FALSE(IsWindow(window));
        if (c.error.empty()) {
            EXPECT_TRUE(m_host.errors.empty());
            ASSERT_EQ(m_host.opened.size(), 1u);
            EXPECT_EQ(StatementAccount(), "4711");
        } else {
            ASSERT_EQ(m_host.errors.size(), 1u);
            EXPECT_EQ(m_host.errors[0].text, c.error);
            EXPECT_TRUE(m_host.opened.empty());
        }
        m_form.reset();
    }
}

TEST_F(Win32MainForm, OtherArgumentCountsOrAWrongTypeKeepTheWindowOpen)
{
    // An empty path counts as one argument but names no file. A stored value of the wrong type
    // keeps even a good file from being converted, since there is no usable number to write.
    const struct {
        const char* what;
        std::vector<fs::path> arguments;
        bool wrongType;
    } cases[] = {
        {"two arguments", {m_csv, m_csv}, false},
        {"an empty argument", {fs::path()}, false},
        {"one argument, but the stored value is a number", {m_csv}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteStoredSettings();
        if (c.wrongType) {
            const DWORD number = 7;
            StoreRaw(REG_DWORD, &number, sizeof number);
        }
        m_host.applicationErrors.clear();
        CreateActive(c.arguments);
        // Runs anything still waiting, so that a conversion which was only posted would show up in
        // the checks below.
        PumpPending(m_form->hwnd());
        EXPECT_TRUE(IsWindow(m_form->hwnd()));
        EXPECT_EQ(m_quitRequests, 0);
        EXPECT_TRUE(m_host.opened.empty());
        EXPECT_FALSE(fs::exists(Statement()));
        EXPECT_EQ(m_host.applicationErrors.size(), c.wrongType ? 1u : 0u);
        m_form.reset();
    }
}

TEST_F(Win32MainForm, StartedMinimisedTheConversionWaitsForTheRestore)
{
    Create({m_csv}, SW_SHOWMINNOACTIVE);
    // Gives a conversion that did not wait for the restore every chance to run before the checks.
    PumpPending();
    EXPECT_TRUE(m_host.opened.empty());
    EXPECT_EQ(m_quitRequests, 0);
    ShowWindow(m_form->hwnd(), SW_RESTORE);
    ASSERT_TRUE(PumpUntil([this] { return m_quitRequests > 0; }));
    EXPECT_EQ(m_host.opened.size(), 1u);
}

TEST_F(Win32MainForm, QuitEndsAndHelpOpensTheHelpFile)
{
    CreateActive();
    Type(L"42");
    Click(TMForm::IdButtonHelp);
    ASSERT_EQ(m_host.opened.size(), 1u);
    EXPECT_EQ(m_host.opened[0], m_programDir / L"Zumbrel.chm");
    // The click on Help moves the focus out of the box, and that stores the number.
    EXPECT_EQ(ReadStoredAccountId().text, L"42");
    // Taken before the click, to ask afterwards whether this window still exists.
    const HWND window = m_form->hwnd();
    Click(TMForm::IdButtonQuit);
    EXPECT_EQ(m_quitRequests, 1);
    EXPECT_FALSE(IsWindow(window));
}

TEST(Win32Host, WarningsAreABoxWithTheWarningIconAndOneButton)
{
    SKIP_WITHOUT_DISPLAY();
    Win32Host host;
    SeenBox seen;
    CloseNextMessageBox(seen);
    host.showWarnings("Zumbrel: 明細の確認", "a.csv の 3 行目: 残高 900 が…");
    EXPECT_EQ(seen.caption, L"Zumbrel: 明細の確認");
    EXPECT_EQ(seen.text, L"a.csv の 3 行目: 残高 900 が…");
    EXPECT_TRUE(seen.hasIcon);
    EXPECT_EQ(seen.buttons, 1);
}

// Uses the real host in place of the recording one, so this case covers the message boxes that the
// others only note down.
TEST(Win32Host, ErrorsAreModalBoxesWithTheExactTexts)
{
    SKIP_WITHOUT_DISPLAY();
    Win32Host host;
    SeenBox conversion;
    // Must be arranged first, since showError opens a modal box and returns only when it is
    // closed.
    CloseNextMessageBox(conversion);
    host.showError("エラー", "ファイル形式が不正です");
    EXPECT_EQ(conversion.caption, L"エラー");
    EXPECT_EQ(conversion.text, L"ファイル形式が不正です");
    EXPECT_FALSE(conversion.hasIcon);
    EXPECT_EQ(conversion.buttons, 1);

    // A fresh record, so that nothing seen of the first box can pass for the second.
    SeenBox application;
    CloseNextMessageBox(application);
    host.showApplicationError("'AccountId' のデータ型が不正です.");
    EXPECT_EQ(application.caption, L"Zumbrel");
    EXPECT_EQ(application.text, L"'AccountId' のデータ型が不正です.");
    // The icon, and the program's name as caption, set this box apart from the conversion error
    // above, which has no icon.
    EXPECT_TRUE(application.hasIcon);
    EXPECT_EQ(application.buttons, 1);
}

} // namespace
// Associates a file extension with the stand-in application for as long as it lives, for this user
// (HKEY_CURRENT_USER\Software\Classes), as an application's setup does. Wine does not look there, so
// under Wine the association is the machine's (HKEY_CLASSES_ROOT).
class ScopedAssociation {
public:
    explicit ScopedAssociation(const std::wstring& extension)
        : m_root(RunsUnderWine() ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER),
          m_extension((RunsUnderWine() ? L"" : L"Software\\Classes\\") + extension),
          m_progId((RunsUnderWine() ? L"" : L"Software\\Classes\\") + (L"ZumbrelTest" + extension))
    {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const std::wstring command =
            L"\"" + (fs::path(self).parent_path() / L"stand_in_app.exe").wstring() + L"\" \"%1\"";
        setDefault(m_extension, L"ZumbrelTest" + extension);
        setDefault(m_progId + L"\\shell\\open\\command", command);
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    }
    ~ScopedAssociation()
    {
        RegDeleteTreeW(m_root, m_extension.c_str());
        RegDeleteTreeW(m_root, m_progId.c_str());
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    }
    ScopedAssociation(const ScopedAssociation&) = delete;
    ScopedAssociation& operator=(const ScopedAssociation&) = delete;

private:
    void setDefault(const std::wstring& key, const std::wstring& value)
    {
        RegSetKeyValueW(m_root, key.c_str(), nullptr, REG_SZ, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    HKEY m_root;
    std::wstring m_extension;
    std::wstring m_progId;
};

bool IsAssociated(const wchar_t* extension)
{
    wchar_t executable[MAX_PATH];
    DWORD size = MAX_PATH;
    return SUCCEEDED(
        AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_EXECUTABLE, extension, L"open", executable, &size));
}

// The lines the stand-in application recorded, once `count` of them are there (each start appends one).
std::vector<std::string> RecordedStarts(const fs::path& record, std::size_t count)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i) {
        lines.clear();
        std::string text = ReadBytes(record);
        for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
            lines.push_back(text.substr(0, end));
        if (lines.size() >= count)
            break;
        Sleep(50);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The statement goes to its application shown as a plain window (SW_SHOW), the help as the
// application itself chooses (SW_SHOWDEFAULT), each through ShellExecuteExW.
TEST(Win32Host, TheStatementIsOpenedWithSwShowAndTheHelpWithSwShowDefault)
{
    TempDir dir;
    const fs::path statement = dir.path() / L"明細 Zumbrel.ofx";
    const fs::path help = dir.path() / L"Zumbrel.zumbreltest";
    const fs::path record = dir.path() / L"started.txt";
    {
        std::FILE* f = _wfopen(statement.c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    {
        std::FILE* f = _wfopen(help.c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    ScopedAssociation statements(L".ofx");
    ScopedAssociation helpFiles(L".zumbreltest");
    ASSERT_TRUE(IsAssociated(L".ofx")) << "the test's association of .ofx did not take";
    SetEnvironmentVariableW(L"ZUMBREL_STAND_IN_RECORD", record.c_str());
    Win32Host host;

    host.handOverStatement(statement);
    host.openWithAssociatedApp(help);

    SetEnvironmentVariableW(L"ZUMBREL_STAND_IN_RECORD", nullptr);
    std::vector<std::string> expected = {std::to_string(SW_SHOW) + " " + Utf8FromPath(statement),
                                         std::to_string(SW_SHOWDEFAULT) + " " + Utf8FromPath(help)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(RecordedStarts(record, 2), expected);
}

// Where nothing is associated with the statement's extension, the shell is not asked (it would fail,
// or report success with nothing on the screen): a box says where the statement is and how to import
// it, and "no" leaves it at that.
TEST(Win32Host, WithoutAnAssociationTheUserIsToldWhereTheStatementIsAndHowToImportIt)
{
    SKIP_WITHOUT_DISPLAY();
    if (IsAssociated(L".ofx"))
        GTEST_SKIP() << "this system associates .ofx with an application already";
    TempDir dir;
    const fs::path statement = dir.path() / L"Zumbrel.ofx";
    {
        std::FILE* f = _wfopen(statement.c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    Win32Host host;
    SeenBox seen;
    CloseNextMessageBox(seen, IDNO);

    host.handOverStatement(statement);

    const ImportAdvice advice = ImportAdviceFor(statement);
    EXPECT_EQ(seen.caption, WideFromUtf8(advice.caption));
    EXPECT_EQ(seen.text, WideFromUtf8(advice.text));
    EXPECT_NE(seen.text.find(statement.wstring()), std::wstring::npos);
    EXPECT_FALSE(seen.hasIcon);
    EXPECT_EQ(seen.buttons, 2);
    EXPECT_EQ(seen.defaultButton, IDYES);
}

namespace {

// What the shell was asked during a hand-over, through the program's own imports, and how it answers.
struct ShellCalls {
    std::vector<std::wstring> associationQueries; // "flags what extension verb"
    std::vector<std::wstring> executed;           // "file show-command mask"
    std::vector<std::wstring> selected;           // what SHOpenFolderAndSelectItems was to select
    bool associated = false;
    HRESULT selectResult = S_OK;
    BOOL executeResult = TRUE;
    std::function<void()> onExecute;
};
ShellCalls* g_shell = nullptr;

// Answers as Windows answers for ".ofx": with its application's program where one is registered;
// where none is, the Open With dialog's program, unless the question says to ignore an unknown type.
// (Wine answers an unknown type with nothing whatever the flags, so its own answer would not show
// whether the question has the right ones.)
HRESULT WINAPI AnswerAssociation(ASSOCF flags, ASSOCSTR what, LPCWSTR extension, LPCWSTR verb, LPWSTR out,
                                 DWORD* size)
{
    g_shell->associationQueries.push_back(std::to_wstring(flags) + L" " + std::to_wstring(what) + L" " +
                                          extension + L" " + (verb ? verb : L""));
    if (!g_shell->associated && (flags & ASSOCF_INIT_IGNOREUNKNOWN))
        return HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
    const std::wstring program = g_shell->associated ? L"C:\\Books\\books.exe" : L"C:\\Windows\\system32\\OpenWith.exe";
    if (!out || *size <= program.size()) {
        *size = static_cast<DWORD>(program.size() + 1);
        return E_POINTER;
    }
    wcscpy(out, program.c_str());
    *size = static_cast<DWORD>(program.size() + 1);
    return S_OK;
}

BOOL WINAPI RecordExecute(SHELLEXECUTEINFOW* info)
{
    g_shell->executed.push_back(std::wstring(info->lpFile) + L" " + std::to_wstring(info->nShow) + L" " +
                                std::to_wstring(info->fMask));
    if (g_shell->onExecute)
        g_shell->onExecute();
    return g_shell->executeResult;
}

HRESULT WINAPI RecordSelect(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items, DWORD flags)
{
    wchar_t path[MAX_PATH] = {};
    SHGetPathFromIDListW(folder, path);
    g_shell->selected.push_back(path + std::wstring(L" ") + std::to_wstring(count) + L" " +
                                std::to_wstring(items != nullptr) + L" " + std::to_wstring(flags));
    return g_shell->selectResult;
}

} // namespace

// The hand-over as the user meets it on Windows, with the shell's answers given by the test: the
// association asked for ".ofx" as Windows needs it asked, the statement opened only where one is
// there, the advice's default button, and what each answer opens.
TEST(Win32Host, TheHandOverAsksForTheAssociationOfOfxAndEachAnswerOpensWhatItSays)
{
    SKIP_WITHOUT_DISPLAY();
    TempDir dir;
    const fs::path statement = dir.path() / L"明細 2024" / L"Zumbrel.ofx";
    fs::create_directories(statement.parent_path());
    std::FILE* f = _wfopen(statement.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::wstring question = std::to_wstring(ASSOCF_INIT_IGNOREUNKNOWN) + L" " +
                                  std::to_wstring(ASSOCSTR_EXECUTABLE) + L" .ofx open";
    const std::wstring opened = statement.wstring() + L" " + std::to_wstring(SW_SHOW) + L" " +
                                std::to_wstring(SEE_MASK_NOASYNC);
    const std::wstring selected = statement.wstring() + L" 0 0 0";
    const std::wstring folder = statement.parent_path().wstring() + L" " + std::to_wstring(SW_SHOWNORMAL) + L" " +
                                std::to_wstring(SEE_MASK_NOASYNC);
    const struct {
        const char* what;
        bool associated;
        int answer;
        HRESULT selectResult;
        BOOL executeResult;
        bool advice;
        std::vector<std::wstring> executed, selected;
        bool notice;
    } cases[] = {
        {"associated: opened, nothing said", true, 0, S_OK, TRUE, false, {opened}, {}, false},
        {"associated, but nothing started: the advice", true, IDNO, S_OK, FALSE, true, {opened}, {}, false},
        {"none: the advice, and No opens nothing", false, IDNO, S_OK, TRUE, true, {}, {}, false},
        {"Yes: Explorer with the statement selected", false, IDYES, S_OK, TRUE, true, {}, {selected}, false},
        {"Yes, nothing selects: the folder", false, IDYES, E_FAIL, TRUE, true, {folder}, {selected}, false},
        {"Yes, nothing opens it: where it is", false, IDYES, E_FAIL, FALSE, true, {folder}, {selected}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellCalls calls;
        calls.associated = c.associated;
        calls.selectResult = c.selectResult;
        calls.executeResult = c.executeResult;
        g_shell = &calls;
        ImportReplacement association("shlwapi.dll", "AssocQueryStringW", reinterpret_cast<void*>(&AnswerAssociation));
        ImportReplacement execute("shell32.dll", "ShellExecuteExW", reinterpret_cast<void*>(&RecordExecute));
        ImportReplacement select("shell32.dll", "SHOpenFolderAndSelectItems", reinterpret_cast<void*>(&RecordSelect));
        ASSERT_NE(association.original(), nullptr);
        ASSERT_NE(execute.original(), nullptr);
        ASSERT_NE(select.original(), nullptr);
        SeenBox advice, notice;
        if (c.advice)
            CloseNextMessageBox(advice, c.answer);
        // The notice, where one comes, follows the last call to the shell.
        if (c.notice)
            calls.onExecute = [&notice] { CloseNextMessageBox(notice, IDOK); };
        Win32Host host;

        host.handOverStatement(statement);

        g_shell = nullptr;
        EXPECT_EQ(calls.associationQueries, std::vector<std::wstring>{question});
        EXPECT_EQ(calls.executed, c.executed);
        EXPECT_EQ(calls.selected, c.selected);
        EXPECT_EQ(advice.text, c.advice ? WideFromUtf8(ImportAdviceFor(statement).text) : L"");
        if (c.advice) {
            EXPECT_EQ(advice.buttons, 2);
            EXPECT_EQ(advice.defaultButton, IDYES);
        }
        EXPECT_EQ(notice.text, c.notice ? WideFromUtf8(FolderNoticeFor(statement).text) : L"");
        if (c.notice) {
            EXPECT_EQ(notice.buttons, 1);
        }
    }
}

// Started with one CSV file, the real program hands the statement to the application associated with
// ".ofx" before it ends: by the time the program has exited, the application is among the processes
// it started (a job holds them all), so a start left to the shell after the exit fails here, however
// long one waited.
TEST(Win32Program, OneCsvOnTheCommandLineIsHandedOverBeforeTheProgramEnds)
{
    SKIP_WITHOUT_DISPLAY();
    TempDir dir;
    const fs::path program = dir.path() / L"Zumbrel.exe";
    fs::copy_file(PathFromUtf8(ZUMBREL_WIN32_PROGRAM), program);
    const fs::path csv = dir.path() / L"入出金明細.csv";
    CopyFixture(kCsvFixture, csv);
    const fs::path record = dir.path() / L"started.txt";
    ScopedAssociation statements(L".ofx");
    ASSERT_TRUE(IsAssociated(L".ofx")) << "the test's association of .ofx did not take";
    SetEnvironmentVariableW(L"ZUMBREL_STAND_IN_RECORD", record.c_str());
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    ASSERT_NE(job, nullptr);
    const HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT completion{job, port};
    ASSERT_TRUE(SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &completion, sizeof completion));
    std::wstring commandLine = L"\"" + program.wstring() + L"\" \"" + csv.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                               nullptr, dir.path().c_str(), &startup, &process));
    ASSERT_TRUE(AssignProcessToJobObject(job, process.hProcess));
    ResumeThread(process.hThread);
    // A limit only against a hang; the program ends by itself.
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0) << "the program did not end";
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr);
    const DWORD startedBeforeTheEnd = accounting.TotalProcesses;
    // Then the stand-in's own end, so that its record is complete.
    for (;;) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED overlapped = nullptr;
        if (!GetQueuedCompletionStatus(port, &message, &key, &overlapped, 120000) ||
            message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
            break;
    }
    SetEnvironmentVariableW(L"ZUMBREL_STAND_IN_RECORD", nullptr);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(port);
    CloseHandle(job);

    EXPECT_EQ(exitCode, 0u);
    EXPECT_GE(startedBeforeTheEnd, 2u) << "nothing was started before the program ended";
    const fs::path statement = dir.path() / L"Zumbrel.ofx";
    EXPECT_TRUE(ReadBytes(statement).starts_with("OFXHEADER:100"));
    EXPECT_EQ(ReadBytes(record), std::to_string(SW_SHOW) + " " + Utf8FromPath(statement) + "\n");
}
