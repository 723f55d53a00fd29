#include "CsvFilePicker.h"
#include "MainForm.h"
#include "ProgramFiles.h"
#include "RegistryAccountStore.h"
#include "WindowHost.h"
#include "platform/Catalogue.h"

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // The visual styles of the common controls, which the manifest asks for.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The shell's "open" may be carried out by a shell extension, which needs COM on the calling
    // thread. Without it "open" is tried all the same, and its outcome is not examined either way.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // The box of what the checks found speaks the user's display language, from the converter's
    // catalogue; the window's own texts and its fixed messages stay as they are.
    UseUserLanguage();

    Win32Host host;
    OpenDialog picker;
    RegistryAccountStore store;
    TMForm form({host, picker, store, ProgramArguments(), StatementFileForThisProgram(), HelpFileForThisProgram(),
                 [] { PostQuitMessage(0); }});
    if (!form.create(instance, showCommand))
        return 1;

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (form.handleDialogMessage(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}
