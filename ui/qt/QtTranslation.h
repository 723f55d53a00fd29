#pragma once

#include <QLibraryInfo>
#include <QString>

class QCoreApplication;

// Makes Qt's own texts (the open dialog, the message boxes' buttons) Japanese, like the rest of the
// window, by installing Qt's translation "qtbase_ja" from `directory` on `app`. Returns false, and
// leaves Qt in English without a word, when the translation is not there.
bool installQtJapanese(QCoreApplication& app,
                       const QString& directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath));
