#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The desktop's application for a MIME type, found as freedesktop desktops find it, and started
// without a shell. Nothing here runs xdg-open or xdg-mime, whose answers depend on the session type
// and on helpers that may be missing (and which, where nothing claims a type, hand a file to an
// application of its parent type: a statement to a text editor).
//
// The lookup reads, afresh on every call, the mimeapps.list files of the user, the administrator
// and the distribution (XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME and XDG_DATA_DIRS, each
// desktop named in XDG_CURRENT_DESKTOP first) for their defaults, added and removed associations,
// and the desktop entries in the data folders' applications/ for the types their MimeType lists.
// Only entries that name the type itself count, never one that names a type it is a kind of.

// A desktop entry that can be started with a file.
struct DesktopApplication {
    QString entry;            // the desktop entry's own path (%k)
    QStringList exec;         // its Exec line split into arguments, field codes still in them
    QString name;             // Name (%c)
    QString icon;             // Icon (%i)
    QString workingDirectory; // Path
};

// The application that opens files of `mimeType`: the first default of the mimeapps.list files, in
// their order, that is installed and not removed by a list before it; else the first of the added
// associations and then of the entries that list the type. Entries that cannot take a file are
// passed over: hidden or deleted ones, a TryExec program that is missing, one to run in a terminal,
// and one whose Exec line has no file field code (%f, %F, %u, %U) or does not split. Empty where
// none is left.
std::optional<DesktopApplication> applicationFor(const QString& mimeType);

// The program and arguments that start `application` with the local `file`: its Exec line with the
// field codes replaced (the file's path or file: URL, the icon, the name, the entry), each within
// its own argument, never split by what the file's name holds.
QStringList commandFor(const DesktopApplication& application, const QString& file);

// Starts `application` with `file`, detached, in its Path folder where it names one; false where it
// could not be started.
bool launch(const DesktopApplication& application, const QString& file);

// The arguments of a desktop entry's Exec value as written in the file (its general escapes, such
// as "\\s", still in it), split by the entry's quoting rules; empty where it does not split (a quote
// left open, nothing in it) or quotes a file field code among other text (sh -c "app %f"), which a
// shell would read as part of a command.
std::optional<QStringList> splitExec(const QString& value);
