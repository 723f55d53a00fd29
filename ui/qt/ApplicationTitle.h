#pragma once

#include <QString>

// The program's name as the user sees it: the window's caption, the application's name and the
// caption of its own error display.
inline const QString kApplicationTitle = QStringLiteral("Zumbrel");
