#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// How the window hands a finished statement on. Both windows (Qt and Win32) decide alike through
// this; it knows no toolkit.
//
// A statement goes only to an application associated with the OFX type itself. The desktop's
// general "open" would, where there is none, give it to whatever takes text (a text editor), since
// the type is a kind of text, or to nothing, and say nothing either way; so the window then tells
// the user where it is and how to import it with the finance application's own menu.

// The OFX type as freedesktop desktops name it.
inline constexpr std::string_view kOfxMimeType = "application/x-ofx";

// What the window says where the desktop has no application for statements (UTF-8): where the
// statement is, how GnuCash and other finance applications import it, and the question whether to
// open its folder, which "yes" answers.
struct ImportAdvice {
    std::string caption;
    std::string text;
};

ImportAdvice ImportAdviceFor(const std::filesystem::path& statement);

// What the window says where the user asked for the statement's folder and nothing could show it
// (UTF-8): where the folder is.
ImportAdvice FolderNoticeFor(const std::filesystem::path& statement);

// The desktop as the hand-over meets it; each window implements it with its own toolkit.
class StatementDesktop {
public:
    virtual ~StatementDesktop() = default;

    // Starts the application that the desktop associates with the OFX type itself (never one that
    // takes it only as text) with the statement; false where there is none, or it could not be
    // started.
    virtual bool openInStatementApplication(const std::filesystem::path& statement) = 0;
    // Shows the advice as a modal question with the answers yes and no, yes the default; true for yes.
    virtual bool askToShowFolder(const ImportAdvice& advice) = 0;
    // Shows the statement's folder, the statement selected where the file manager can; false where
    // nothing could show it.
    virtual bool showInFolder(const std::filesystem::path& statement) = 0;
    // Shows a modal box with a single OK button.
    virtual void tell(const ImportAdvice& notice) = 0;
};

// Opens `statement` in the desktop's application for it; where there is none, shows the advice, and
// the folder when the user asks for it, or where the folder cannot be shown, says where it is.
void HandOverStatement(const std::filesystem::path& statement, StatementDesktop& desktop);
