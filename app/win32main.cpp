#include "CsvFilePicker.h"
#include "MainForm.h"
#include "ProgramFiles.h"
#include "RegistryAccountStore.h"
#include "WindowHost.h"

#include <windows.h>

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // The visual styles of the common controls, which the manifest asks for.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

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
    return 0;
}
