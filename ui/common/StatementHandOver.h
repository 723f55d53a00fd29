#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// How the window hands a finished statement on. Both windows (Qt and Win32) decide alike through
// this; it knows no toolkit.
//
// The desktop's "open" takes a statement to the application that the desktop associates with the
// OFX type. Where there is none, "open" gives it to whatever takes text (a text editor), or to
// nothing, and says nothing either way; so the window does not hand it on then, and tells the user
// where it is and how to import it with the finance application's own menu.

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

// The desktop as the hand-over meets it; each window implements it with its own toolkit.
class StatementDesktop {
public:
    virtual ~StatementDesktop() = default;

    // Whether the desktop's "open" would take the statement to an application for the OFX type.
    virtual bool hasStatementApplication(const std::filesystem::path& statement) = 0;
    // The desktop's "open".
    virtual void open(const std::filesystem::path& statement) = 0;
    // Shows the advice as a modal question with the answers yes and no; true for yes.
    virtual bool askToShowFolder(const ImportAdvice& advice) = 0;
    // Opens the statement's folder with the statement shown in it.
    virtual void showInFolder(const std::filesystem::path& statement) = 0;
};

// Opens `statement` where the desktop has an application for it; otherwise shows the advice, and
// the folder when the user asks for it.
void HandOverStatement(const std::filesystem::path& statement, StatementDesktop& desktop);
