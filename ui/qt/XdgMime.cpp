#include "XdgMime.h"

#include <QProcess>

namespace {

// xdg-mime, a shell script, usually answers within a fraction of a second, but takes seconds on a
// machine under load; one that hangs must still not hold the window for long.
constexpr int kQueryTimeoutMs = 10000;

} // namespace

QString xdgMimeQuery(const QStringList& arguments)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), arguments);
    if (!query.waitForFinished(kQueryTimeoutMs)) {
        query.kill();
        query.waitForFinished();
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}
