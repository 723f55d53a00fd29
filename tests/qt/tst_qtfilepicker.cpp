#include "FilePath.h"
#include "QtFilePicker.h"
#include "QtTestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const QString kCsvFilter = QStringLiteral("CSV Files (*.csv)");
const QString kAllFilter = QStringLiteral("All Files (*.*)");

// What an open dialog offered when it came up.
struct Offered {
    QStringList filters;
    QString filter;
    QString directory;
};

// When the answer comes: as soon as the dialog runs, or only once the dialog is the active window
// and its file name box has the focus, as when a person types.
enum class Moment { Running, NameBoxFocused };

bool nameBoxHasFocus(QFileDialog& dialog)
{
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return dialog.isActiveWindow() && nameBox && nameBox->hasFocus();
}

// Arms a one-time answer for the next file dialog: notes what it offers, then lets `answer` act
// on it (choose, type, accept or reject).
void answerNextFileDialog(Offered& offered, std::function<void(QFileDialog&)> answer, Moment moment = Moment::Running)
{
    answerNextDialog<QFileDialog>(
        [&offered, answer](QFileDialog& dialog) {
            offered = {dialog.nameFilters(), dialog.selectedNameFilter(), dialog.directory().absolutePath()};
            answer(dialog);
        },
        moment == Moment::NameBoxFocused ? nameBoxHasFocus : std::function<bool(QFileDialog&)>());
}

// Types `name` into the file name box and opens it, as a person does. QFileDialog::selectFile() is no
// substitute: once the name box has the focus it leaves the box as it is, the dialog then opens the
// directory instead of closing, and exec() never returns.
void typeAndOpen(QFileDialog& dialog, const QString& name)
{
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!nameBox)
        qFatal("the file dialog has no file name box");
    nameBox->setText(name);
    static_cast<QDialog&>(dialog).accept(); // public through QDialog
}

} // namespace

Q_DECLARE_METATYPE(Moment)

class tst_QtFilePicker : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typedMissingFileIsHandedOn_data();
    void typedMissingFileIsHandedOn();
    void nextDialogStartsFromTheLastChoice();

private:
    std::unique_ptr<HangWatchdog> m_watchdog;
};

void tst_QtFilePicker::init()
{
    m_watchdog = std::make_unique<HangWatchdog>();
}

void tst_QtFilePicker::cleanup()
{
    m_watchdog.reset();
    QTRY_VERIFY2(QApplication::topLevelWidgets().isEmpty(), qPrintable(describeTopLevelWidgets()));
}

void tst_QtFilePicker::typedMissingFileIsHandedOn_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::newRow("typed as the dialog starts") << Moment::Running;
    QTest::newRow("typed once the name box has the focus") << Moment::NameBoxFocused;
}

void tst_QtFilePicker::typedMissingFileIsHandedOn()
{
    QFETCH(Moment, moment);
    QTemporaryDir dir;
    const QString typed = dir.filePath(QStringLiteral("no such file.csv"));
    QtFilePicker picker;
    Offered offered;
    answerNextFileDialog(
        offered, [&](QFileDialog& dialog) { typeAndOpen(dialog, typed); }, moment);

    QCOMPARE(toQString(picker.chooseCsvFile(nullptr)), typed);
    QCOMPARE(offered.filters, (QStringList{kCsvFilter, kAllFilter}));
    QCOMPARE(offered.filter, kCsvFilter);
}

void tst_QtFilePicker::nextDialogStartsFromTheLastChoice()
{
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("statement.txt"));
    QtFilePicker picker;
    Offered offered;
    answerNextFileDialog(offered, [&](QFileDialog& dialog) {
        dialog.selectNameFilter(kAllFilter);
        typeAndOpen(dialog, chosen);
    });
    QCOMPARE(toQString(picker.chooseCsvFile(nullptr)), chosen);

    for (const char* round : {"after choosing", "after cancelling"}) {
        answerNextFileDialog(offered, [](QFileDialog& dialog) { dialog.reject(); });
        QVERIFY2(picker.chooseCsvFile(nullptr).empty(), round);
        QCOMPARE(offered.directory, QDir(dir.path()).absolutePath());
        QCOMPARE(offered.filter, kAllFilter);
    }
}

QTEST_MAIN(tst_QtFilePicker)
#include "tst_qtfilepicker.moc"
