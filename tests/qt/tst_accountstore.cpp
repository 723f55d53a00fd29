/*
 * Checks that the account store's values reach the settings file in the expected form and come
 * back unchanged, and that a failed save is reported. Each test first redirects the settings to a
 * temporary directory, then saves through the store and reads the file with a QSettings of its
 * own.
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
    void folderKeptByteForByte_data();
    void folderKeptByteForByte();
};

void tst_AccountStore::storedAsTextUnderTheProgramsSettings()
{
    TemporarySettings settings;
    AccountStore store;

    QVERIFY(store.save(QStringLiteral("口座 1234567")));

    const QString file = settings.path() + QStringLiteral("/Orvandel/Zumbrel.conf");
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QSettings written(file, QSettings::IniFormat);
    // A byte array would also convert to this text, so the type is checked apart from the value.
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

void tst_AccountStore::folderKeptByteForByte_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<bool>("asText"); // stored readable, as text
    QTest::newRow("UTF-8 name") << QByteArray("/home/user/明細 2024") << true;
    // 0x96 is a continuation byte that cannot begin a UTF-8 character, so decoding this name as
    // text would lose its bytes.
    QTest::newRow("Shift-JIS name") << QByteArray("/home/user/\x96\xbe\x8d\xd7") << false;
    QTest::newRow("stray byte after UTF-8") << QByteArray("/home/user/明細\xff") << false;
}

void tst_AccountStore::folderKeptByteForByte()
{
    QFETCH(QByteArray, folder);
    QFETCH(bool, asText);
    TemporarySettings settings;
    AccountStore store;

    QVERIFY(store.saveLastCsvFolder(std::filesystem::path(folder.toStdString())));

    // Compared as native bytes, because going through QString would hide a lossy conversion.
    QCOMPARE(QByteArray::fromStdString(store.lastCsvFolder().native()), folder);
    QSettings written(settings.path() + QStringLiteral("/Orvandel/Zumbrel.conf"), QSettings::IniFormat);
    const QVariant value = written.value(QStringLiteral("LastCsvFolder"));
    QCOMPARE(value.typeId() == QMetaType::QString, asText);
    if (asText)
        QCOMPARE(value.toString(), QString::fromUtf8(folder));
}

QTEST_MAIN(tst_AccountStore)
#include "tst_accountstore.moc"
