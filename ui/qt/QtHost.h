#pragma once

#include "Host.h"

class QWidget;

// The conversion's outside world on a desktop: modal message boxes over `parent` and the desktop's
// "open with the associated application". `parent` may be null and must outlive the host.
class QtHost : public Host {
public:
    explicit QtHost(QWidget* parent = nullptr);

    // A modal box with no icon and a single OK button; returns once it has been closed.
    void showError(std::string_view caption, std::string_view text) override;

    // A modal box with the warning icon and a single OK button; returns once it has been closed.
    void showWarnings(std::string_view caption, std::string_view text) override;

    // Starts the application that the desktop associates with the OFX type itself with the
    // statement (DesktopApplications: the same answer in every session type, whatever helpers are
    // installed). Where none claims the type, it shows where the statement is and how to import
    // it, and on request shows it in its folder through the file manager's ShowItems (D-Bus), or,
    // without one, gives the folder to the desktop's application for folders, or else says where
    // the folder is.
    void handOverStatement(const std::filesystem::path& statement) override;

    // Asks the desktop to open the file; on Linux this runs xdg-open. Failures are not reported.
    void openWithAssociatedApp(const std::filesystem::path& file) override;

private:
    QWidget* m_parent;
};
