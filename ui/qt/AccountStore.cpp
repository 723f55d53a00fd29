/*
 * Reads and writes two text values through a QSettings object that each call opens for itself.
 * Loading tells absent, text and other values apart by the QVariant's type; saving writes the
 * value out and then checks the status.
 */
#include "AccountStore.h"

#include "AccountIdSetting.h"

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

QString AccountStore::lastCsvFolder() const
{
    const QVariant value = openSettings().value(kLastCsvFolderName);
    // An absent value is an invalid QVariant, whose type is not QString either, so it too gives
    // the empty string.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool AccountStore::saveLastCsvFolder(const QString& folder)
{
    QSettings settings = openSettings();
    settings.setValue(kLastCsvFolderName, folder);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
