// Drives the real Win32 window in this process: text typed with WM_SETTEXT, the focus moved with
// SetFocus and Tab, buttons clicked with BM_CLICK, the registry read back directly. The open dialog
// and the shell's "open" are answered by recording seams.
#include "MainForm.h"
#include "RegistryAccountStore.h"
#include "Utf8Path.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <oleacc.h>
#include <shlobj.h>

#include <cstdlib>
#include <memory>

using namespace win32test;
namespace fs = std::filesystem;

namespace {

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

bool CanCreateWindows()
{
    const HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!probe)
        return false;
    DestroyWindow(probe);
    return true;
}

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
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

LOGFONTW FontOf(HWND hwnd)
{
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

// Presses and releases a key in the window, through the message loop's keyboard handling.
void PressKey(HWND window, HWND focus, WPARAM key, bool shift = false)
{
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
    MSG message{focus, WM_KEYDOWN, key, 1, 0, {}};
    if (!IsDialogMessageW(window, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    message.message = WM_KEYUP;
    message.lParam = 0xC0000001;
    if (!IsDialogMessageW(window, &message))
        DispatchMessageW(&message);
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
    ComApartment() : m_initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment()
    {
        if (m_initialized)
            CoUninitialize();
    }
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
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    if (accessible->get_accName(self, &name) == S_OK && name)
        spoken.name.assign(name, SysStringLen(name));
    SysFreeString(name);
    VARIANT role;
    VariantInit(&role);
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
    std::wstring list;
    for (const fs::path& file : files)
        list += file.wstring() + L'\0';
    list += L'\0';
    const SIZE_T size = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, size);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

class Win32MainForm : public ::testing::Test {
public:
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY();
        DeleteStoredSettings();
        m_programDir = m_temp.path() / L"プログラム フォルダ";
        fs::create_directories(m_programDir);
        m_csv = m_temp.path() / L"入出金明細 1.csv";
        CopyFixture(kCsvFixture, m_csv);
    }

    void TearDown() override
    {
        m_form.reset();
        PumpPending();
        DeleteStoredSettings();
    }

    // Creates the window and shows it; `Active` waits until it is active with the focus in the box.
    void Create(std::vector<fs::path> arguments = {}, int showCommand = SW_SHOWNORMAL,
                RegistryAccountStore* store = nullptr)
    {
        m_form = std::make_unique<TMForm>(TMForm::Parts{m_host, m_picker, store ? *store : m_store,
                                                        std::move(arguments), Statement(),
                                                        m_programDir / L"Zumbrel.chm", [this] { ++m_quitRequests; }});
        ASSERT_TRUE(m_form->create(GetModuleHandleW(nullptr), showCommand));
    }

    void CreateActive(std::vector<fs::path> arguments = {}, RegistryAccountStore* store = nullptr)
    {
        Create(std::move(arguments), SW_SHOWNORMAL, store);
        SetForegroundWindow(m_form->hwnd());
        ASSERT_TRUE(PumpUntil([this] { return GetFocus() == Edit(); }, m_form->hwnd()))
            << "the focus never reached the account number box";
        PumpPending(m_form->hwnd());
    }

    HWND Edit() const { return m_form->control(TMForm::IdEditAccount); }
    HWND Button(TMForm::ControlId id) const { return m_form->control(id); }
    fs::path Statement() const { return m_programDir / L"Zumbrel.ofx"; }
    void Type(const wchar_t* text) { SendMessageW(Edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }
    void Click(TMForm::ControlId id)
    {
        SendMessageW(Button(id), BM_CLICK, 0, 0);
        PumpPending(m_form ? m_form->hwnd() : nullptr);
    }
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
    std::unique_ptr<TMForm> m_form;
};

TEST_F(Win32MainForm, LayoutTextsAndFontsAreTheDesignedOnesAt96Dpi)
{
    CreateActive();
    const HWND window = m_form->hwnd();
    EXPECT_EQ(Text(window), L"Zumbrel");
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 270);
    EXPECT_EQ(client.bottom, 80);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "the border must be fixed";
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);

    const struct {
        TMForm::ControlId id;
        RECT rect;
        const wchar_t* text;
        bool bold;
    } controls[] = {
        {TMForm::IdLabel1, {24, 20, 72, 32}, L"口座番号", false},
        {TMForm::IdEditAccount, {88, 16, 225, 36}, L"", false},
        {TMForm::IdButtonConvert, {48, 48, 137, 73}, L"変換", true},
        {TMForm::IdButtonQuit, {152, 48, 201, 73}, L"終了", false},
        {TMForm::IdButtonHelp, {208, 48, 257, 73}, L"ヘルプ", false},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(static_cast<int>(c.id));
        const HWND control = Button(c.id);
        const RECT rect = RectInClient(window, control);
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.right, c.rect.right);
        EXPECT_EQ(rect.bottom, c.rect.bottom);
        EXPECT_EQ(Text(control), c.text);
        const LOGFONTW font = FontOf(control);
        EXPECT_EQ(font.lfHeight, -12);
        EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET);
        EXPECT_EQ(std::wstring(font.lfFaceName), L"ＭＳ Ｐゴシック");
        EXPECT_EQ(font.lfWeight, c.bold ? FW_BOLD : FW_NORMAL);
        EXPECT_EQ(Text(control).find(L'&'), std::wstring::npos) << "no accelerator";
        if (c.id >= TMForm::IdButtonConvert) {
            EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << "no default button";
        }
    }
}

TEST_F(Win32MainForm, ScalesFontByDpiAndLayoutByTextHeight)
{
    CreateActive();
    RECT suggested{};
    GetWindowRect(m_form->hwnd(), &suggested);
    SendMessageW(m_form->hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(FontOf(Edit()).lfHeight, -18);
    const RECT edit = RectInClient(m_form->hwnd(), Edit());
    EXPECT_EQ(edit.left, 132);
    EXPECT_EQ(edit.top, 24);
    EXPECT_EQ(edit.right - edit.left, 206); // 137 × 18 / 12, rounded
    EXPECT_EQ(edit.bottom - edit.top, 30);
    RECT client{};
    GetClientRect(m_form->hwnd(), &client);
    EXPECT_EQ(client.right, 405);
    EXPECT_EQ(client.bottom, 120);
}

TEST_F(Win32MainForm, TabOrderIsBoxConvertQuitHelp)
{
    CreateActive();
    const HWND window = m_form->hwnd();
    const HWND expected[] = {Button(TMForm::IdButtonConvert), Button(TMForm::IdButtonQuit),
                             Button(TMForm::IdButtonHelp), Edit()};
    for (const HWND next : expected) {
        PressKey(window, GetFocus(), VK_TAB);
        PumpPending(window);
        EXPECT_EQ(GetFocus(), next);
    }
    PressKey(window, GetFocus(), VK_TAB, true);
    EXPECT_EQ(GetFocus(), Button(TMForm::IdButtonHelp)) << "Shift+Tab goes back";
}

// The box has no text of its own: screen readers name it after the static text just before it among
// the window's children (Narrator: "口座番号, edit"). A change of the creation order would lose
// that name with nothing to see.
TEST_F(Win32MainForm, ScreenReadersNameTheBoxAfterTheLabelBeforeIt)
{
    CreateActive();
    const HWND before = GetWindow(Edit(), GW_HWNDPREV);
    EXPECT_EQ(lstrcmpiW(ClassName(before).c_str(), L"Static"), 0)
        << "a static text control must come just before the box";
    EXPECT_EQ(Text(before), L"口座番号");

    const ComApartment com;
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
        DeleteStoredSettings();
        CreateActive();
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
    PumpUntil([&] { return GetActiveWindow() == other; });
    EXPECT_FALSE(ReadStoredAccountId().present);
    DestroyWindow(other);
    SetForegroundWindow(m_form->hwnd());
    ASSERT_TRUE(PumpUntil([this] { return GetFocus() == Edit(); }, m_form->hwnd()))
        << "the focus must come back to the box";

    // A message box of the window's own takes the focus.
    SeenBox seen;
    CloseNextMessageBox(seen);
    MessageBoxW(m_form->hwnd(), L"box", L"box", MB_OK);
    EXPECT_EQ(seen.caption, L"box");
    EXPECT_FALSE(ReadStoredAccountId().present);

    // Closing the window.
    SendMessageW(m_form->hwnd(), WM_CLOSE, 0, 0);
    PumpPending();
    EXPECT_FALSE(ReadStoredAccountId().present);
    EXPECT_EQ(m_quitRequests, 1) << "the close box ends the program";
}

TEST_F(Win32MainForm, ConvertStoresTheNumberFirstThenConvertsTheChosenFile)
{
    CreateActive();
    Type(L"  口座&<1>");
    StoredValue atDialog;
    m_picker.onChoose = [&] { atDialog = ReadStoredAccountId(); };
    m_picker.answers = {Utf8FromPath(m_csv)};
    Click(TMForm::IdButtonConvert);

    EXPECT_EQ(m_picker.calls, 1);
    EXPECT_EQ(m_picker.lastOwner, m_form->hwnd()) << "the dialog is modal to the window";
    EXPECT_EQ(atDialog.text, L"  口座&<1>") << "the number is stored before the dialog opens";
    EXPECT_TRUE(m_host.errors.empty());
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
    EXPECT_TRUE(stored.present);
    EXPECT_EQ(stored.text, L"");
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
        m_host.applicationErrors.clear();
        StoreRaw(c.type, c.data.data(), static_cast<DWORD>(c.data.size() * sizeof(wchar_t)));
        CreateActive();
        EXPECT_EQ(Text(Edit()), c.box);
        if (c.wrongType) {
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

    // Two files at once are no file to convert.
    m_host.opened.clear();
    PostMessageW(m_form->hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({m_csv, m_csv})), 0);
    PumpPending(m_form->hwnd());
    EXPECT_TRUE(m_host.opened.empty());
    EXPECT_TRUE(m_host.errors.empty());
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
        StoreRaw(REG_SZ, L"4711", sizeof L"4711");
        const fs::path csv = c.csvExists ? m_csv : m_temp.path() / L"ない.csv";
        Create({csv});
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
    EXPECT_EQ(ReadStoredAccountId().text, L"42");
    const HWND window = m_form->hwnd();
    Click(TMForm::IdButtonQuit);
    EXPECT_EQ(m_quitRequests, 1);
    EXPECT_FALSE(IsWindow(window));
}

TEST(Win32Host, ErrorsAreModalBoxesWithTheExactTexts)
{
    SKIP_WITHOUT_DISPLAY();
    Win32Host host;
    SeenBox conversion;
    CloseNextMessageBox(conversion);
    host.showError("エラー", "ファイル形式が不正です");
    EXPECT_EQ(conversion.caption, L"エラー");
    EXPECT_EQ(conversion.text, L"ファイル形式が不正です");
    EXPECT_FALSE(conversion.hasIcon);
    EXPECT_EQ(conversion.buttons, 1);

    SeenBox application;
    CloseNextMessageBox(application);
    host.showApplicationError("'AccountId' のデータ型が不正です.");
    EXPECT_EQ(application.caption, L"Zumbrel");
    EXPECT_EQ(application.text, L"'AccountId' のデータ型が不正です.");
    EXPECT_TRUE(application.hasIcon);
    EXPECT_EQ(application.buttons, 1);
}

} // namespace
