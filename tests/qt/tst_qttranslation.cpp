/*
 * Judges installQtJapanese() by the texts Qt's own widgets show, once with an empty folder and
 * once with the installed translations. A translator acts on the whole application, so cleanup
 * deletes it after each test and checks that the Cancel button is English again.
 */
#include "QtTranslation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// Builds a new box on each call, so the text follows the translators installed at that moment.
QString cancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

} // namespace

class tst_QtTranslation : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void missingTranslationLeavesQtInEnglishSilently();
    void installedTranslationMakesQtJapanese();
};

// Deleting a translator takes it out of the application again.
void tst_QtTranslation::cleanup()
{
    // Reaches only translators that have the application as an ancestor.
    qDeleteAll(qApp->findChildren<QTranslator*>());
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));
}

void tst_QtTranslation::missingTranslationLeavesQtInEnglishSilently()
{
    QTemporaryDir empty;
    // From here on a warning with whatever text fails the test, which is how the silence is
    // checked.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

    QVERIFY(!installQtJapanese(*qApp, empty.path()));
    QCOMPARE(cancelText(), QStringLiteral("Cancel"));
}

void tst_QtTranslation::installedTranslationMakesQtJapanese()
{
    const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(directory + QStringLiteral("/qtbase_ja.qm")))
        QSKIP("Qt's Japanese translation is not installed (Debian: qt6-translations-l10n)");

    QVERIFY(installQtJapanese(*qApp));
    QCOMPARE(cancelText(), QStringLiteral("キャンセル"));
    // The open dialog as the window shows it where the desktop offers none of its own.
    QFileDialog dialog;
    // Makes Qt build the dialog from its own widgets, among them the label looked up next.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    QVERIFY(lookIn);
    QCOMPARE(lookIn->text(), QStringLiteral("アドレス:"));
}

QTEST_MAIN(tst_QtTranslation)
#include "tst_qttranslation.moc"
