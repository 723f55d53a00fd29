#include "AccountStore.h"

#include "AccountIdSetting.h"
#include "FilePath.h"

#include <QSettings>
#include <QStringList>

const QString AccountStore::kValueName = QString::fromUtf8(kAccountIdValueName);
const QString AccountStore::kLastCsvFolderName = QStringLiteral("LastCsvFolder");

namespace {

QSettings openSettings()
{
    return QSettings(QString::fromUtf8(kSettingsOrganization), QString::fromUtf8(kSettingsApplication));
}

// A value of another kind that carries no data at all (an empty binary or list value in the
// registry) reads as nothing stored rather than as a wrong kind.
bool holdsNoData(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return value.toByteArray().isEmpty();
    case QMetaType::QStringList:
        return value.toStringList().isEmpty();
    default:
        return false;
    }
}

} // namespace

AccountStore::Loaded AccountStore::load() const
{
    const QVariant value = openSettings().value(kValueName);
    // This test must precede the type check: an absent value, or an empty binary one, would
    // otherwise be reported as WrongType.
    if (!value.isValid() || holdsNoData(value))
        return {};
    if (value.typeId() != QMetaType::QString)
        return {LoadStatus::WrongType, {}};
    return {LoadStatus::Ok, value.toString()};
}

bool AccountStore::save(const QString& accountId)
{
    QSettings settings = openSettings();
    settings.setValue(kValueName, accountId);
    // setValue() alone reports no failure; sync() attempts the write now, so that status() can
    // tell how it went.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

std::filesystem::path AccountStore::lastCsvFolder() const
{
    const QVariant value = openSettings().value(kLastCsvFolderName);
    switch (value.typeId()) {
    case QMetaType::QString:
        return toFsPath(value.toString());
    case QMetaType::QByteArray:
        return fromNameBytes(value.toByteArray());
    default:
        return {};
    }
}

bool AccountStore::saveLastCsvFolder(const std::filesystem::path& folder)
{
    QSettings settings = openSettings();
    // A name that text can hold is stored as text, readable in the settings; any other (a Shift-JIS
    // folder unpacked from an archive made on Windows) as its bytes, which come back unchanged.
    if (const QString text = toQString(folder); toFsPath(text) == folder)
        settings.setValue(kLastCsvFolderName, text);
    else
        settings.setValue(kLastCsvFolderName, nameBytes(folder));
    settings.sync();
    return settings.status() == QSettings::NoError;
}
