#pragma once

#include <QString>

#include <functional>

// The help: "Zumbrel.chm" and the HTML page it is compiled from, "index.html".
//
// A portable copy or a build tree keeps "Zumbrel.chm" beside the program. An installed copy has
// both files in the help directory of its installation prefix (<prefix>/share/zumbrel/help),
// found relative to the program's directory so that the prefix can be anywhere.
struct HelpFiles {
    QString compiled; // the first "Zumbrel.chm" found; beside the program when there is none
    QString html;     // the first "index.html" found; empty when there is none
};

// The help files of a program in `programDir`.
HelpFiles findHelpFiles(const QString& programDir);

// The file the Help button hands to the desktop: the compiled help, unless the desktop has no
// application for it (`desktopCanOpen` says no) and the HTML page is there, which then opens in the
// web browser instead. `desktopCanOpen` is asked only when the HTML page is there.
QString helpFileToOpen(const HelpFiles& files, const std::function<bool(const QString&)>& desktopCanOpen);

// Whether the desktop has an application for the file's type. On freedesktop systems this is
// `applicationFor` (DesktopApplications.h) for the type or any of its aliases, so that a viewer
// hidden, removed from the type's associations or unable to take a file is no viewer. Windows
// always has its help viewer: yes there.
bool desktopHasApplicationFor(const QString& file);
