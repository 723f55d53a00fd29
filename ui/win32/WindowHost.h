#pragma once

#include "Host.h"

#include <windows.h>

#include <string_view>

// What the window needs from the world outside it, beyond what a conversion needs: the
// application's own error display. Tests put a recording host in its place.
class WindowHost : public Host {
public:
    // Shows a failure of the program itself (not of a conversion): a modal box captioned with the
    // application's title, with the error icon and a single OK button. Returns once it is closed.
    virtual void showApplicationError(std::string_view text) = 0;

    // The window that the boxes belong to, so that they are modal to it; null for none.
    void setOwner(HWND owner) { m_owner = owner; }

protected:
    HWND owner() const { return m_owner; }

private:
    HWND m_owner = nullptr;
};

// The real outside world: message boxes and the shell's "open".
class Win32Host : public WindowHost {
public:
    // A box with the caption and text, a single OK button and no icon.
    void showError(std::string_view caption, std::string_view text) override;
    // A box with the caption and text, a single OK button and the warning icon.
    void showWarnings(std::string_view caption, std::string_view text) override;
    // The shell's "open" verb with SW_SHOW, where the statement's extension is associated with an
    // application; otherwise a box that says where the statement is and how to import it, and offers
    // its folder, which Explorer then opens with the statement selected.
    void handOverStatement(const std::filesystem::path& statement) override;
    // The shell's "open" verb with SW_SHOWDEFAULT, as Explorer's double click does; its outcome is
    // not examined.
    void openWithAssociatedApp(const std::filesystem::path& file) override;
    void showApplicationError(std::string_view text) override;
};
