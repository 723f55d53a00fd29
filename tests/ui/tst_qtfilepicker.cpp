/*
 * Drives a file dialog from a timer to check what the picker returns, which filters it offers and
 * where it starts the next time. A test arms answerNextDialog before it calls chooseCsvFile,
 * because that call returns only after the timer's callback has accepted or rejected the dialog.
 * The callback also fills the Offered that the test compares afterwards.
 */
#include "QtFilePicker.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

const QString kCsvFilter = QStringLiteral("CSV Files (*.csv)");
const QString kAllFilter = QStringLiteral("All Files (*.*)");

// What an open dialog offered when it came up.
struct Offered {
    QStringList filters;
    QString filter;
    QString directory;
};

// Arms a one-time answer for the next file dialog: notes what it offers, then lets `answer` act
// on it (choose, type, accept or reject).
void answerNextDialog(Offered& offered, std::function<void(QFileDialog&)> answer)
{
    // On the heap because it must outlive this function. `offered` is held by reference and has to
    // live until the dialog is answered, while `answer` is copied.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &offered, answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->deleteLater();
        // The deletion is deferred, so without this the timer could fire again while `answer`
        // runs.
        poll->stop();
        offered = {dialog->nameFilters(), dialog->selectedNameFilter(), dialog->directory().absolutePath()};
        answer(*dialog);
    });
    poll->start(10);
}

} // namespace

class tst_QtFilePicker : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void typedMissingFileIsHandedOn();
    void nextDialogStartsFromTheLastChoice();
};

void tst_QtFilePicker::cleanup()
{
    // Closed widgets may be deleted a little later, so this waits instead of checking once.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_QtFilePicker::typedMissingFileIsHandedOn()
{
    QTemporaryDir dir;
    const QString typed = dir.filePath(QStringLiteral("no such file.csv"));
    QtFilePicker picker;
    Offered offered;
    answerNextDialog(offered, [&](QFileDialog& dialog) {
        dialog.selectFile(typed);
        static_cast<QDialog&>(dialog).accept(); // public through QDialog
    });

    QCOMPARE(picker.chooseCsvFile(nullptr), typed);
    QCOMPARE(offered.filters, (QStringList{kCsvFilter, kAllFilter}));
    QCOMPARE(offered.filter, kCsvFilter);
}

void tst_QtFilePicker::nextDialogStartsFromTheLastChoice()
{
    QTemporaryDir dir;
    // A .txt name does not match the CSV filter, so the remembered filter differs from the one
    // first offered.
    const QString chosen = dir.filePath(QStringLiteral("statement.txt"));
    QtFilePicker picker;
    Offered offered;
    answerNextDialog(offered, [&](QFileDialog& dialog) {
        dialog.selectNameFilter(kAllFilter);
        dialog.selectFile(chosen);
        static_cast<QDialog&>(dialog).accept(); // public through QDialog
    });
    QCOMPARE(picker.chooseCsvFile(nullptr), chosen);

    // The first cancelled dialog shows that the choice was remembered, the second that cancelling
    // did not reset it.
    for (const char* round : {"after choosing", "after cancelling"}) {
        answerNextDialog(offered, [](QFileDialog& dialog) { dialog.reject(); });
        QVERIFY2(picker.chooseCsvFile(nullptr).isEmpty(), round);
        QCOMPARE(offered.directory, QDir(dir.path()).absolutePath());
        QCOMPARE(offered.filter, kAllFilter);
    }
}

QTEST_MAIN(tst_QtFilePicker)
#include "tst_qtfilepicker.moc"
