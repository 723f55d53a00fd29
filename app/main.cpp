#include "ApplicationTitle.h"
#include "FilePath.h"
#include "MainForm.h"
#include "QtTranslation.h"
#include "platform/Catalogue.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);
    // With the name above, this gives the user's data location ~/.local/share/Orvandel/Zumbrel.
    QApplication::setOrganizationName(QStringLiteral("Orvandel"));
    QApplication::setApplicationVersion(QStringLiteral(ZUMBREL_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zumbrel.png")));
    // Wayland compositors find the icon and name through the desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("zumbrel"));

    installQtJapanese(app);
    // The box of what the checks found speaks the session's language, from the converter's
    // catalogue; the window's own texts and its fixed messages stay as they are.
    UseUserLanguage();

    // Taken after QApplication has removed its own options from argv.
    TMForm form(programArguments(argc, argv));
    QObject::connect(&form, &TMForm::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    return app.exec();
}
