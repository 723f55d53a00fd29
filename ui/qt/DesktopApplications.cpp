#include "DesktopApplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace {

// One group of a desktop entry or mimeapps.list file: its keys in the default language.
using Group = QHash<QString, QString>;

// The groups named in `wanted` of the key file at `path`; none where it cannot be read. A key given
// twice keeps its first value; localised keys ("Name[ja]") are passed over.
QHash<QString, Group> readGroups(const QString& path, const QStringList& wanted)
{
    QHash<QString, Group> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    Group* current = nullptr;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2);
            current = wanted.contains(name) && !groups.contains(name) ? &groups[name] : nullptr;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (current == nullptr || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!key.contains(u'[') && !current->contains(key))
            current->insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

// A string value with its general escapes (\s \n \t \r \\) undone; any other backslash stays, for
// Exec's own quoting to read.
QString unescaped(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[i + 1];
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else if (next == u'\\')
            out += u'\\';
        else {
            out += c;
            out += next;
        }
        ++i;
    }
    return out;
}

QStringList listValue(const QString& value)
{
    QStringList items;
    for (const QString& item : value.split(u';')) {
        if (const QString trimmed = item.trimmed(); !trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}

// A folder named by an XDG variable, or its default where the variable is unset or relative.
QString baseFolder(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : fallback;
}

QStringList baseFolders(const char* variable, const QStringList& fallback)
{
    QStringList folders;
    for (const QString& folder : qEnvironmentVariable(variable).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    }
    return folders.isEmpty() ? fallback : folders;
}

// The data folders, the user's first.
QStringList dataFolders()
{
    return QStringList{baseFolder("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))} +
           baseFolders("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

struct MimeAppsList {
    QString path;
    bool desktopSpecific;
};

// Every mimeapps.list that may exist, in the order they take precedence.
QList<MimeAppsList> mimeAppsLists()
{
    QStringList desktops;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops.append(desktop.toLower());
    QStringList folders{baseFolder("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))};
    folders += baseFolders("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    for (const QString& data : dataFolders())
        folders.append(data + QStringLiteral("/applications"));
    QList<MimeAppsList> lists;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            lists.append({folder + u'/' + desktop + QStringLiteral("-mimeapps.list"), true});
        lists.append({folder + QStringLiteral("/mimeapps.list"), false});
    }
    return lists;
}

// The installed desktop entries by their ids ("kde4/app.desktop" is "kde4-app.desktop"), each the
// first of its id in the data folders' order, which shadows the others; and the ids in that order.
struct InstalledEntries {
    QHash<QString, QString> pathById;
    QStringList ids;
};

InstalledEntries installedEntries()
{
    InstalledEntries entries;
    for (const QString& data : dataFolders()) {
        const QDir applications(data + QStringLiteral("/applications"));
        QStringList found;
        QDirIterator it(applications.path(), {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = applications.relativeFilePath(path).replace(u'/', u'-');
            if (!entries.pathById.contains(id)) {
                entries.pathById.insert(id, path);
                found.append(id);
            }
        }
        std::sort(found.begin(), found.end());
        entries.ids += found;
    }
    return entries;
}

bool isFileCode(const QString& text)
{
    return text == QLatin1String("%f") || text == QLatin1String("%F") || text == QLatin1String("%u") ||
           text == QLatin1String("%U");
}

// Whether `text` holds a file field code (%f, %F, %u, %U; "%%" is a plain percent sign).
bool containsFileCode(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        if (QStringLiteral("fFuU").contains(text[i + 1]))
            return true;
        ++i;
    }
    return false;
}

bool programExists(const QString& program)
{
    if (QDir::isAbsolutePath(program))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The entry at `path` where it can be started with a file, and lists `mimeType` when `mustList`.
std::optional<DesktopApplication> usableEntry(const QString& path, const QString& mimeType, bool mustList)
{
    const QString group = QStringLiteral("Desktop Entry");
    const Group entry = readGroups(path, {group}).value(group);
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application") ||
        entry.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
        entry.value(QStringLiteral("Terminal")) == QLatin1String("true"))
        return std::nullopt;
    if (mustList && !listValue(entry.value(QStringLiteral("MimeType"))).contains(mimeType))
        return std::nullopt;
    if (const QString tryExec = unescaped(entry.value(QStringLiteral("TryExec")));
        !tryExec.isEmpty() && !programExists(tryExec))
        return std::nullopt;
    const std::optional<QStringList> exec = splitExec(entry.value(QStringLiteral("Exec")));
    if (!exec || std::none_of(exec->begin(), exec->end(), containsFileCode))
        return std::nullopt;
    return DesktopApplication{path, *exec, unescaped(entry.value(QStringLiteral("Name"))),
                              unescaped(entry.value(QStringLiteral("Icon"))),
                              unescaped(entry.value(QStringLiteral("Path")))};
}

} // namespace

std::optional<QStringList> splitExec(const QString& value)
{
    const QString text = unescaped(value);
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == u'"' || c == u'\'') {
            // Inside single quotes (not in the rules, but common in entries) everything is as it
            // stands, as a shell reads it; inside double quotes \" \` \$ \\ are escapes.
            QString quoted;
            for (++i; i < text.size() && text[i] != c; ++i) {
                if (c == u'"' && text[i] == u'\\' && i + 1 < text.size() &&
                    QStringLiteral("\"`$\\").contains(text[i + 1]))
                    ++i;
                quoted += text[i];
            }
            if (i == text.size())
                return std::nullopt;
            // A file quoted among other text, as in sh -c "app %f", would not reach the program
            // as one argument of its own: a shell would read its name as part of a command.
            if (containsFileCode(quoted) && !isFileCode(quoted))
                return std::nullopt;
            current += quoted;
        } else if (c == u'\\' && i + 1 < text.size()) {
            current += text[++i];
        } else {
            current += c;
        }
    }
    if (inArgument)
        arguments.append(current);
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

std::optional<DesktopApplication> applicationFor(const QString& mimeType)
{
    const QStringList groups{QStringLiteral("Default Applications"), QStringLiteral("Added Associations"),
                             QStringLiteral("Removed Associations")};
    const InstalledEntries installed = installedEntries();
    auto usable = [&](const QString& id, bool mustList) -> std::optional<DesktopApplication> {
        const auto path = installed.pathById.constFind(id);
        if (path == installed.pathById.constEnd())
            return std::nullopt;
        return usableEntry(*path, mimeType, mustList);
    };
    // Each list's removals hold for the lists after it and for the entries' own MimeType.
    QSet<QString> removed;
    QStringList added;
    for (const MimeAppsList& list : mimeAppsLists()) {
        const QHash<QString, Group> read = readGroups(list.path, groups);
        for (const QString& id : listValue(read.value(groups[0]).value(mimeType))) {
            if (removed.contains(id))
                continue;
            if (std::optional<DesktopApplication> application = usable(id, false))
                return application;
        }
        // Associations are added and removed only in the lists that are not a desktop's own.
        if (list.desktopSpecific)
            continue;
        for (const QString& id : listValue(read.value(groups[1]).value(mimeType))) {
            if (!removed.contains(id) && !added.contains(id))
                added.append(id);
        }
        for (const QString& id : listValue(read.value(groups[2]).value(mimeType)))
            removed.insert(id);
    }
    for (const QString& id : added) {
        if (std::optional<DesktopApplication> application = usable(id, false))
            return application;
    }
    for (const QString& id : installed.ids) {
        if (removed.contains(id))
            continue;
        if (std::optional<DesktopApplication> application = usable(id, true))
            return application;
    }
    return std::nullopt;
}

QStringList commandFor(const DesktopApplication& application, const QString& file)
{
    const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    QStringList command;
    for (const QString& argument : application.exec) {
        if (argument == QLatin1String("%i")) {
            if (!application.icon.isEmpty())
                command += {QStringLiteral("--icon"), application.icon};
            continue;
        }
        // The codes inside an argument; the deprecated ones (%d, %n, %m, ...) go.
        QString expanded;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] != u'%' || i + 1 == argument.size()) {
                expanded += argument[i];
                continue;
            }
            const QChar code = argument[++i];
            if (code == u'f' || code == u'F')
                expanded += file;
            else if (code == u'u' || code == u'U')
                expanded += url;
            else if (code == u'%')
                expanded += u'%';
            else if (code == u'c')
                expanded += application.name;
            else if (code == u'k')
                expanded += application.entry;
        }
        if (!expanded.isEmpty() || argument.isEmpty())
            command.append(expanded);
    }
    return command;
}

bool launch(const DesktopApplication& application, const QString& file)
{
    QStringList arguments = commandFor(application, file);
    QProcess process;
    process.setProgram(arguments.takeFirst());
    process.setArguments(arguments);
    if (!application.workingDirectory.isEmpty())
        process.setWorkingDirectory(application.workingDirectory);
    return process.startDetached();
}
