// Shows the window as the program does, with an account number typed in, and saves a picture of it,
// frame included, as a 24-bit BMP file: window_screenshot.exe OUTPUT.bmp
#include "CsvFilePicker.h"
#include "MainForm.h"
#include "RegistryAccountStore.h"
#include "Win32TestSupport.h"

#include <cstdio>
#include <vector>

using namespace win32test;

namespace {

// Copies the pixels from the screen, not from the window's own DC, which brings the frame in but
// means the window must be visible and painted before the call. Returns false when the file cannot
// be opened, written or closed.
bool saveWindow(HWND window, const wchar_t* file)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up, as BMP files store it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // GDI may batch calls, so the blit has to be flushed before the pixels are read directly
    // through bits.
    GdiFlush();
    // Rows are padded to a multiple of four bytes, in the DIB section as in the file, so one
    // fwrite covers the image: a width of 101 needs 303 bytes and takes 304.
    const DWORD stride = ((width * 3 + 3) / 4) * 4;
    const DWORD imageSize = stride * height;
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    // The pixels follow both headers directly, at 14 + 40 = 54, since 24-bit images need no
    // palette.
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + imageSize;
    bool ok = false;
    if (FILE* out = _wfopen(file, L"wb")) {
        ok = fwrite(&header, sizeof header, 1, out) == 1 &&
             fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 && fwrite(bits, imageSize, 1, out) == 1;
        // fclose comes first in the condition so that it runs even after a failed write; its own
        // failure also counts, as buffered data may be written only then.
        ok = fclose(out) == 0 && ok;
    }
    // A bitmap cannot be deleted while it is selected into a DC.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: window_screenshot.exe OUTPUT.bmp\n", stderr);
        return 2;
    }
    RecordingHost host;
    RecordingPicker picker;
    RegistryAccountStore store(HKEY_CURRENT_USER, L"Software\\Orvandel\\ZumbrelScreenshot");
    TMForm form({host, picker, store, {}, {}, {}, nullptr});
    if (!form.create(GetModuleHandleW(nullptr), SW_SHOWNORMAL)) {
        std::fputs("window_screenshot: Wine could not create the window (no display?)\n", stderr);
        return 1;
    }
    SetForegroundWindow(form.hwnd());
    const HWND edit = form.control(TMForm::IdEditAccount);
    PumpUntil([&] { return GetFocus() == edit; }, form.hwnd());
    SetWindowTextW(edit, L"1234567");
    // Everything painted before the picture is taken.
    RedrawWindow(form.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    PumpPending(form.hwnd());
    GdiFlush();
    const bool ok = saveWindow(form.hwnd(), argv[1]);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orvandel\\ZumbrelScreenshot");
    return ok ? 0 : 1;
}
