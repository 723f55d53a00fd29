#include "FilePath.h"
#include "HangingFolders.h"
#include "QtFilePicker.h"
#include "QtTestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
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

// Points the user's Downloads folder (XDG_DOWNLOAD_DIR of user-dirs.dirs) into a temporary folder
// for as long as it lives; the folder itself is made only when asked for.
class TemporaryDownloads {
public:
    TemporaryDownloads() : m_saved(qgetenv("XDG_CONFIG_HOME")), m_wasSet(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        QFile dirs(m_dir.filePath(QStringLiteral("user-dirs.dirs")));
        if (!dirs.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(dirs.fileName()));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + path().toUtf8() + "\"\n");
        dirs.close();
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    ~TemporaryDownloads()
    {
        if (m_wasSet)
            qputenv("XDG_CONFIG_HOME", m_saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString path() const { return m_dir.filePath(QStringLiteral("Downloads")); }
    void create() const { QDir().mkpath(path()); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_wasSet;
};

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
    void firstDialogStartsInTheLastCsvFolderElseDownloads_data();
    void firstDialogStartsInTheLastCsvFolderElseDownloads();
    void chosenFolderIsWhereTheNextRunStarts();
    void storedFolderNowAFileGivesWayToThisRunsFolder();
    void laterDropOutranksThisRunsChoice();
    void folderThatDoesNotAnswerHoldsNothingUp();

private:
    std::unique_ptr<HangWatchdog> m_watchdog;
    std::unique_ptr<TemporarySettings> m_settings;
};

void tst_QtFilePicker::init()
{
    m_watchdog = std::make_unique<HangWatchdog>();
    m_settings = std::make_unique<TemporarySettings>();
}

void tst_QtFilePicker::cleanup()
{
    m_watchdog.reset();
    m_settings.reset();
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

void tst_QtFilePicker::firstDialogStartsInTheLastCsvFolderElseDownloads_data()
{
    // "" nothing stored, "folder" an existing one, "gone" a removed one, "file" one that has become a
    // file, "not text" an existing one whose name is not UTF-8, which no dialog can be told to start in
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("downloadsExist");
    QTest::addColumn<QString>("startsIn"); // "folder", "downloads" or "current" (the dialog's own start)

    QTest::newRow("stored folder") << "folder" << true << "folder";
    QTest::newRow("stored folder, no Downloads") << "folder" << false << "folder";
    QTest::newRow("nothing stored") << "" << true << "downloads";
    QTest::newRow("stored folder removed since") << "gone" << true << "downloads";
    QTest::newRow("stored folder now a file") << "file" << true << "downloads";
    QTest::newRow("stored folder's name not UTF-8") << "not text" << true << "downloads";
    QTest::newRow("nothing stored, no Downloads") << "" << false << "current";
}

void tst_QtFilePicker::firstDialogStartsInTheLastCsvFolderElseDownloads()
{
    QFETCH(QString, stored);
    QFETCH(bool, downloadsExist);
    QFETCH(QString, startsIn);
    TemporaryDownloads downloads;
    if (downloadsExist)
        downloads.create();
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), downloads.path());
    QTemporaryDir folder;
    const std::filesystem::path notText = toFsPath(folder.path()) / "\x96\xbe\x8d\xd7";
    std::filesystem::create_directory(notText);
    const QString file = folder.filePath(QStringLiteral("明細"));
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    if (!stored.isEmpty())
        AccountStore().saveLastCsvFolder(stored == "gone"       ? toFsPath(folder.filePath(QStringLiteral("gone")))
                                         : stored == "file"     ? toFsPath(file)
                                         : stored == "not text" ? notText
                                                                : toFsPath(folder.path()));

    QtFilePicker picker;
    Offered offered;
    answerNextFileDialog(offered, [](QFileDialog& dialog) { dialog.reject(); });
    QVERIFY(picker.chooseCsvFile(nullptr).empty());

    const QString expected = startsIn == "folder"      ? folder.path()
                             : startsIn == "downloads" ? downloads.path()
                                                       : QDir::currentPath();
    QCOMPARE(offered.directory, QDir(expected).absolutePath());
    QCOMPARE(offered.filter, kCsvFilter);
}

// The folder of a choice is kept in the user's settings, beside the account number: a new run (a new
// picker) starts there, although the Downloads folder exists.
void tst_QtFilePicker::chosenFolderIsWhereTheNextRunStarts()
{
    TemporaryDownloads downloads;
    downloads.create();
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("入出金明細.csv"));
    {
        QtFilePicker firstRun;
        Offered offered;
        answerNextFileDialog(offered, [&](QFileDialog& dialog) { typeAndOpen(dialog, chosen); });
        QCOMPARE(toQString(firstRun.chooseCsvFile(nullptr)), chosen);
        QCOMPARE(offered.directory, QDir(downloads.path()).absolutePath());
    }
    QSettings written(m_settings->path() + QStringLiteral("/Orvandel/Zumbrel.conf"), QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("LastCsvFolder")).toString(), QDir(dir.path()).absolutePath());

    QtFilePicker nextRun;
    Offered offered;
    answerNextFileDialog(offered, [](QFileDialog& dialog) { dialog.reject(); });
    QVERIFY(nextRun.chooseCsvFile(nullptr).empty());
    QCOMPARE(offered.directory, QDir(dir.path()).absolutePath());
}

// The stored folder has become a file since (or is gone): the dialog starts in the folder of this
// run's own last choice, the next remembered one, not in Downloads.
void tst_QtFilePicker::storedFolderNowAFileGivesWayToThisRunsFolder()
{
    TemporaryDownloads downloads;
    downloads.create();
    QTemporaryDir chosenDir;
    QTemporaryDir elsewhere;
    QtFilePicker picker;
    Offered offered;
    answerNextFileDialog(offered, [&](QFileDialog& dialog) { typeAndOpen(dialog, chosenDir.filePath("a.csv")); });
    QVERIFY(!picker.chooseCsvFile(nullptr).empty());
    const QString file = elsewhere.filePath(QStringLiteral("明細"));
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    QVERIFY(AccountStore().saveLastCsvFolder(toFsPath(file)));

    answerNextFileDialog(offered, [](QFileDialog& dialog) { dialog.reject(); });
    QVERIFY(picker.chooseCsvFile(nullptr).empty());
    QCOMPARE(offered.directory, QDir(chosenDir.path()).absolutePath());
}

// A file dropped on the window after a dialog's choice stores its folder (as the window's drop
// does): the next dialog of the same run starts there, not where the dialog was left.
void tst_QtFilePicker::laterDropOutranksThisRunsChoice()
{
    QTemporaryDir chosenDir;
    QTemporaryDir droppedDir;
    QtFilePicker picker;
    Offered offered;
    answerNextFileDialog(offered, [&](QFileDialog& dialog) { typeAndOpen(dialog, chosenDir.filePath("a.csv")); });
    QVERIFY(!picker.chooseCsvFile(nullptr).empty());
    QVERIFY(AccountStore().saveLastCsvFolder(toFsPath(droppedDir.path())));

    answerNextFileDialog(offered, [](QFileDialog& dialog) { dialog.reject(); });
    QVERIFY(picker.chooseCsvFile(nullptr).empty());
    QCOMPARE(offered.directory, QDir(droppedDir.path()).absolutePath());
}

// The remembered folder is on a share that stopped answering: each click brings the dialog up in the
// Downloads folder at once (a click that waited for the share would hang here, and the watchdog
// would name it), nothing on the window's thread ever looks the folder up, and the clicks behind the
// one that started it wait on its one lookup rather than leaving one more behind each.
void tst_QtFilePicker::folderThatDoesNotAnswerHoldsNothingUp()
{
    TemporaryDownloads downloads;
    downloads.create();
    HangingFolders share;
    QVERIFY(AccountStore().saveLastCsvFolder(toFsPath(share.path() + QStringLiteral("/明細"))));

    QtFilePicker picker;
    for (const char* click : {"first click", "second click", "third click"}) {
        Offered offered;
        answerNextFileDialog(offered, [](QFileDialog& dialog) { dialog.reject(); });
        QVERIFY2(picker.chooseCsvFile(nullptr).empty(), click);
        QCOMPARE(offered.directory, QDir(downloads.path()).absolutePath());
    }
    QCOMPARE(share.lookupsOnMainThread(), QStringList());
    QTRY_COMPARE(share.lookupsHeld(), 1);
}

QTEST_MAIN(tst_QtFilePicker)
#include "tst_qtfilepicker.moc"
