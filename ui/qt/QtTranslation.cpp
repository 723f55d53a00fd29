/*
 * Loads Qt's Japanese texts into a translator parented to the application.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

bool installQtJapanese(QCoreApplication& app, const QString& directory)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          directory)) {
        // Without this, the unused translator would live as long as `app`.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
