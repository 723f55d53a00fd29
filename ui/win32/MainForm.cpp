#include "MainForm.h"

#include "AccountIdSetting.h"
#include "CommandLine.h"
#include "ConvertStatement.h"
#include "CsvFilePicker.h"
#include "RegistryAccountStore.h"
#include "Utf8Path.h"
#include "WindowHost.h"
#include "platform/WideText.h"

#include <shellapi.h>

#include <algorithm>

const wchar_t TMForm::kClassName[] = L"TMForm";

namespace {

// Messages the window posts to itself, to act once the message at hand has been handled.
constexpr UINT kMsgFormShow = WM_APP + 1;
constexpr UINT kMsgStoreFailed = WM_APP + 2;

const wchar_t kWindowFontFace[] = L"ＭＳ Ｐゴシック";
// The same face by the name that every locale knows: Windows matches the Japanese name only where the
// system's locale is Japanese, and elsewhere the font mapper would choose another, taller face.
const wchar_t kWindowFontFaceInEnglish[] = L"MS PGothic";
constexpr int kDesignFontPixels = 12;
constexpr int kDesignDpi = 96;
constexpr int kClientWidth = 270;
constexpr int kClientHeight = 80;
// Where the window was designed to open, in pixels of the primary monitor.
constexpr POINT kDesignPosition = {905, 338};
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

struct Placement {
    TMForm::ControlId id;
    int left, top, width, height;
};

// In creation order, which is also the tab order.
constexpr Placement kLayout[] = {
    {TMForm::IdLabel1, 24, 20, 48, 12},        {TMForm::IdEditAccount, 88, 16, 137, 20},
    {TMForm::IdButtonConvert, 48, 48, 89, 25}, {TMForm::IdButtonQuit, 152, 48, 49, 25},
    {TMForm::IdButtonHelp, 208, 48, 49, 25},
};

// WM_COPYGLOBALDATA, which carries a drop's data from Explorer; the headers do not name it.
constexpr UINT kMsgCopyGlobalData = 0x0049;
// WM_GETDPISCALEDSIZE, from Windows 10 version 1703 on; the headers name it only for builds that
// require that version.
constexpr UINT kMsgGetDpiScaledSize = 0x02E4;

// The per-monitor scaling calls exist from Windows 10 on; older systems get the system's pixels per
// inch and its frame metrics.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <typename Fn> Fn user32Function(const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

UINT dpiOf(HWND hwnd)
{
    static const auto getDpiForWindow = user32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(hwnd))
            return dpi;
    }
    HDC dc = GetDC(hwnd);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc)
        ReleaseDC(hwnd, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

SIZE windowSizeForClient(int width, int height, UINT dpi)
{
    static const auto adjustForDpi = user32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    RECT frame = {0, 0, width, height};
    if (!adjustForDpi || !adjustForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, dpi))
        AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The font's height in pixels at `dpi`; every position and size scales with it.
int fontPixelsAt(UINT dpi)
{
    return MulDiv(kDesignFontPixels, static_cast<int>(dpi), kDesignDpi);
}

int scaledTo(int designed, UINT dpi)
{
    return MulDiv(designed, fontPixelsAt(dpi), kDesignFontPixels);
}

SIZE clientSizeAt(UINT dpi)
{
    return {scaledTo(kClientWidth, dpi), scaledTo(kClientHeight, dpi)};
}

UniqueFont fontNamed(const wchar_t* face, int pixels, bool bold)
{
    return UniqueFont(CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                  face));
}

// Whether the font mapper gave `font` the face it was asked for, rather than a substitute.
bool mapsToFace(HFONT font, const wchar_t* face)
{
    const HDC dc = GetDC(nullptr);
    if (!dc)
        return true;
    const HGDIOBJ previous = SelectObject(dc, font);
    wchar_t selected[LF_FACESIZE] = {};
    const bool matched = GetTextFaceW(dc, LF_FACESIZE, selected) > 0 && _wcsicmp(selected, face) == 0;
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return matched;
}

UniqueFont windowFont(int pixels, bool bold)
{
    UniqueFont font = fontNamed(kWindowFontFace, pixels, bold);
    if (font && !mapsToFace(font.get(), kWindowFontFace)) {
        if (UniqueFont inEnglish = fontNamed(kWindowFontFaceInEnglish, pixels, bold))
            return inEnglish;
    }
    return font;
}

// The designed position, moved inside the work area of the monitor nearest to it, so that the window
// never opens out of sight on a smaller screen.
POINT visiblePosition(SIZE size)
{
    POINT position = kDesignPosition;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromPoint(position, MONITOR_DEFAULTTONEAREST), &monitor))
        return position;
    const RECT& work = monitor.rcWork;
    position.x = std::max(work.left, std::min(position.x, work.right - size.cx));
    position.y = std::max(work.top, std::min(position.y, work.bottom - size.cy));
    return position;
}

} // namespace

// An administrator's full rights: elevated, or an administrator where the system's consent prompts are
// off. Rights that cannot be told count as full ones.
bool RunsElevated()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return true;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return !known || elevation.TokenIsElevated != 0;
}

namespace {

std::wstring windowText(HWND hwnd)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

} // namespace

TMForm::TMForm(Parts parts) : m_parts(std::move(parts)) {}

TMForm::~TMForm()
{
    if (!m_hwnd)
        return;
    // Going away with the object is no request of the user's.
    m_parts.quitRequested = nullptr;
    DestroyWindow(m_hwnd);
}

bool TMForm::create(HINSTANCE instance, int showCommand)
{
    WNDCLASSEXW windowClass{};
    if (!GetClassInfoExW(instance, kClassName, &windowClass)) {
        windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &TMForm::windowProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClassName;
        if (!RegisterClassExW(&windowClass))
            return false;
    }
    m_hwnd = CreateWindowExW(kWindowExStyle, kClassName, L"Zumbrel", kWindowStyle, kDesignPosition.x, kDesignPosition.y,
                             kClientWidth, kClientHeight, nullptr, nullptr, instance, this);
    if (!m_hwnd)
        return false;
    m_parts.host.setOwner(m_hwnd);
    createControls();
    const UINT dpi = dpiOf(m_hwnd);
    fitToClient(layoutControls(dpi), dpi);
    RECT frame{};
    GetWindowRect(m_hwnd, &frame);
    const POINT position = visiblePosition({frame.right - frame.left, frame.bottom - frame.top});
    SetWindowPos(m_hwnd, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    acceptDrops();
    ShowWindow(m_hwnd, showCommand);
    UpdateWindow(m_hwnd);
    return true;
}

void TMForm::createControls()
{
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(m_hwnd, GWLP_HINSTANCE));
    auto make = [&](DWORD exStyle, const wchar_t* windowClass, const wchar_t* text, DWORD style, ControlId id) {
        CreateWindowExW(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, m_hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    // SS_NOPREFIX and no "&" anywhere: no caption carries a keyboard accelerator.
    // The label comes right before the box among the children: screen readers name an edit control
    // after the static text just before it, so the box is read as "口座番号".
    make(0, L"STATIC", L"口座番号", SS_LEFT | SS_NOPREFIX, IdLabel1);
    make(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, IdEditAccount);
    make(0, L"BUTTON", L"変換", WS_TABSTOP | BS_PUSHBUTTON, IdButtonConvert);
    make(0, L"BUTTON", L"終了", WS_TABSTOP | BS_PUSHBUTTON, IdButtonQuit);
    make(0, L"BUTTON", L"ヘルプ", WS_TABSTOP | BS_PUSHBUTTON, IdButtonHelp);
}

// The font follows the monitor's pixels per inch; positions and sizes follow the font's height, so
// the controls keep their proportions to the text. Returns the client size that holds them.
SIZE TMForm::layoutControls(UINT dpi)
{
    auto scale = [dpi](int designed) { return scaledTo(designed, dpi); };
    UniqueFont font = windowFont(fontPixelsAt(dpi), false);
    UniqueFont boldFont = windowFont(fontPixelsAt(dpi), true);
    SendMessageW(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    for (const Placement& placement : kLayout) {
        const HWND child = control(placement.id);
        const HFONT childFont = placement.id == IdButtonConvert ? boldFont.get() : font.get();
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(childFont), TRUE);
        SetWindowPos(child, nullptr, scale(placement.left), scale(placement.top), scale(placement.width),
                     scale(placement.height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The controls use the new fonts from here on; the old ones can go.
    m_font = std::move(font);
    m_boldFont = std::move(boldFont);
    return clientSizeAt(dpi);
}

// Sizes the window, where it stands, so that its client area is `client`.
void TMForm::fitToClient(SIZE client, UINT dpi)
{
    const SIZE size = windowSizeForClient(client.cx, client.cy, dpi);
    SetWindowPos(m_hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Where the frame drawn differs from the frame computed (a system that scales the title bar later,
    // or not at all), the client area is what must come out right.
    RECT drawn{};
    if (!IsIconic(m_hwnd) && GetClientRect(m_hwnd, &drawn) && (drawn.right != client.cx || drawn.bottom != client.cy))
        SetWindowPos(m_hwnd, nullptr, 0, 0, size.cx + client.cx - drawn.right, size.cy + client.cy - drawn.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moved onto a monitor of another scaling, the window takes exactly the rectangle that Windows
// suggests, in one call: resizing first and moving after could let the shrunken window fall back
// onto the first monitor, which scales it back, and the window would bounce between the two.
void TMForm::onDpiChanged(UINT dpi, const RECT& suggested)
{
    layoutControls(dpi);
    SetWindowPos(m_hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window with the user's own rights hears of drops from Explorer, which has the same rights, and lets
// a drop's messages through from programs of lower integrity too (a sandboxed browser's download, say).
// An elevated window ("Run as administrator") keeps the filter Windows gives it, which lets through
// only drops from other elevated programs: let through from any program, they would let every program
// of the user's make it convert a file of their choosing and hand the statement to "open", whose
// handler the user's own registry chooses, with an administrator's rights.
void TMForm::acceptDrops()
{
    if (!RunsElevated()) {
        for (const UINT message : {static_cast<UINT>(WM_DROPFILES), static_cast<UINT>(WM_COPYDATA), kMsgCopyGlobalData})
            ChangeWindowMessageFilterEx(m_hwnd, message, MSGFLT_ALLOW, nullptr);
    }
    DragAcceptFiles(m_hwnd, TRUE);
}

bool TMForm::handleDialogMessage(MSG& message)
{
    return m_hwnd && IsDialogMessageW(m_hwnd, &message);
}

LRESULT CALLBACK TMForm::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TMForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->m_hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TMForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        form->m_hwnd = nullptr;
        form->m_parts.host.setOwner(nullptr);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return form->handleMessage(message, wParam, lParam);
}

LRESULT TMForm::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_ACTIVATE:
        onActivate(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_SHOWWINDOW:
        if (wParam)
            PostMessageW(m_hwnd, kMsgFormShow, 0, 0);
        break;
    case WM_SIZE:
        if (!m_shownBefore && wParam != SIZE_MINIMIZED)
            PostMessageW(m_hwnd, kMsgFormShow, 0, 0);
        break;
    case kMsgFormShow:
        // Runs once the window is on screen, so that a message box of a command-line conversion
        // appears over it. A window started minimised waits as a taskbar button until the user
        // restores it.
        if (!m_shownBefore && IsWindowVisible(m_hwnd) && !IsIconic(m_hwnd)) {
            m_shownBefore = true;
            FormShow();
        }
        return 0;
    case kMsgStoreFailed:
        m_parts.host.showApplicationError(AccountIdStoreFailedText());
        m_storeFailurePending = false;
        return 0;
    case WM_DROPFILES:
        onDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_CTLCOLORSTATIC:
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DPICHANGED:
        onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case kMsgGetDpiScaledSize: {
        // Asked before a move onto a monitor of another scaling: the size the window will take
        // there, which the rectangle of the WM_DPICHANGED that follows then has.
        const SIZE client = clientSizeAt(static_cast<UINT>(wParam));
        *reinterpret_cast<SIZE*>(lParam) = windowSizeForClient(client.cx, client.cy, static_cast<UINT>(wParam));
        return TRUE;
    }
    case WM_DESTROY:
        if (m_parts.quitRequested)
            m_parts.quitRequested();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

void TMForm::onCommand(int id, int code)
{
    if (id == IdEditAccount && code == EN_KILLFOCUS) {
        // Windows has already moved the focus when the box hears of it, so its destination is known.
        const HWND next = GetFocus();
        const bool toAnotherControl = next && next != control(IdEditAccount) && IsChild(m_hwnd, next);
        if (StoresAccountIdOnFocusLoss(toAnotherControl ? FocusTarget::AnotherControl : FocusTarget::Elsewhere))
            EditAccountExit();
        return;
    }
    // A click whose store failed does nothing: the error comes first, and nothing goes on as if the
    // number had been stored.
    if (code != BN_CLICKED || m_storeFailurePending)
        return;
    switch (id) {
    case IdButtonConvert:
        ButtonConvertClick();
        break;
    case IdButtonQuit:
        ButtonQuitClick();
        break;
    case IdButtonHelp:
        ButtonHelpClick();
        break;
    default:
        break;
    }
}

// Leaving the window remembers which control had the focus; coming back gives it back, and the first
// activation gives it to the account number box, the first control in the tab order.
void TMForm::onActivate(bool active)
{
    if (!active) {
        const HWND focus = GetFocus();
        if (focus && IsChild(m_hwnd, focus))
            m_lastFocus = focus;
        return;
    }
    if (IsIconic(m_hwnd))
        return;
    const HWND target = m_lastFocus && IsChild(m_hwnd, m_lastFocus) ? m_lastFocus : control(IdEditAccount);
    SetFocus(target);
}

void TMForm::onDropFiles(HDROP dropHandle)
{
    // One file, or several downloads that make one statement.
    std::vector<std::filesystem::path> files;
    {
        const UniqueDrop drop(dropHandle);
        const UINT count = DragQueryFileW(drop.get(), 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            std::wstring file(DragQueryFileW(drop.get(), i, nullptr, 0) + 1, L'\0');
            file.resize(DragQueryFileW(drop.get(), i, file.data(), static_cast<UINT>(file.size())));
            if (file.empty())
                return;
            files.emplace_back(file);
        }
    }
    // The focus may still be in the account box: the number is stored first, as a click on Convert
    // would have stored it.
    if (!files.empty() && SaveAccountId())
        ConvertFiles(files);
}

std::string TMForm::accountText() const
{
    return Utf8FromWide(windowText(control(IdEditAccount)));
}

void TMForm::ConvertFile(const std::filesystem::path& csvPath)
{
    ConvertFiles({csvPath});
}

void TMForm::ConvertFiles(const std::vector<std::filesystem::path>& csvPaths)
{
    ConvParam param;
    param.accountId = accountText();
    ConvertStatement(csvPaths, m_parts.statementFile, param, m_parts.host);
}

bool TMForm::LoadAccountId()
{
    const RegistryAccountStore::Loaded loaded = m_parts.store.load();
    if (loaded.status == RegistryAccountStore::LoadStatus::WrongType) {
        m_parts.host.showApplicationError(AccountIdWrongTypeText());
        return false;
    }
    SetWindowTextW(control(IdEditAccount), WideFromUtf8(loaded.accountId).c_str());
    return true;
}

bool TMForm::SaveAccountId()
{
    if (m_parts.store.save(accountText()))
        return true;
    if (m_storeFailurePending)
        return false;
    // Stores happen in the middle of a focus change, inside a button's mouse press; a modal box
    // opened there would take the click away from the button.
    m_storeFailurePending = true;
    PostMessageW(m_hwnd, kMsgStoreFailed, 0, 0);
    return false;
}

void TMForm::ButtonConvertClick()
{
    const std::string file = m_parts.picker.chooseCsvFile(m_hwnd);
    if (!file.empty())
        ConvertFile(PathFromUtf8(file));
}

void TMForm::EditAccountExit()
{
    SaveAccountId();
}

void TMForm::ButtonQuitClick()
{
    endWindow();
}

// A command-line conversion runs only after the stored account number was loaded, and the program
// ends after it whether it succeeded or not.
void TMForm::FormShow()
{
    if (!LoadAccountId())
        return;
    const std::filesystem::path file = CommandLineFile(m_parts.arguments);
    if (file.empty())
        return;
    ConvertFile(file);
    endWindow();
}

void TMForm::ButtonHelpClick()
{
    m_parts.host.openWithAssociatedApp(m_parts.helpFile);
}

void TMForm::endWindow()
{
    DestroyWindow(m_hwnd);
}
