#pragma once

#include <QString>
#include <QStringList>

// Asks xdg-mime, the database xdg-open itself consults, for example `query default TYPE`: its answer
// without the line end, or empty where there is none (xdg-mime missing, failing or not answering
// within ten seconds).
QString xdgMimeQuery(const QStringList& arguments);
