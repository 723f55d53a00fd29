/*
 * Checks how the account number reaches the settings file and that a write that cannot succeed
 * makes save() return false. Each test redirects the settings before it makes its store.
 */
#include "AccountStore.h"
#include "QtTestSupport.h"

#include <QFile>
#include <QSettings>
#include <QTest>

class tst_AccountStore : public QObject {
    Q_OBJECT

private slots:
    void storedAsTextUnderTheProgramsSettings();
    void failedWriteIsReported();
};

void tst_AccountStore::storedAsTextUnderTheProgramsSettings()
{
    TemporarySettings settings;
    AccountStore store;

    QVERIFY(store.save(QStringLiteral("口座 1234567")));

    const QString file = settings.path() + QStringLiteral("/Orvandel/Zumbrel.conf");
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QSettings written(file, QSettings::IniFormat);
    // Checked apart from the text, since toString() would turn a stored byte array into text as
    // well and hide the wrong type.
    QCOMPARE(written.value(QStringLiteral("AccountId")).typeId(), QMetaType::QString);
    QCOMPARE(written.value(QStringLiteral("AccountId")).toString(), QStringLiteral("口座 1234567"));
    const AccountStore::Loaded loaded = store.load();
    QCOMPARE(loaded.status, AccountStore::LoadStatus::Ok);
    QCOMPARE(loaded.accountId, QStringLiteral("口座 1234567"));
}

void tst_AccountStore::failedWriteIsReported()
{
    TemporarySettings settings;
    settings.makeUnwritable();
    AccountStore store;

    QVERIFY(!store.save(QStringLiteral("1234567")));
}

QTEST_MAIN(tst_AccountStore)
#include "tst_accountstore.moc"
