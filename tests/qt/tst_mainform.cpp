/*
 * Drives the main window through key presses, clicks, drops and its first show, then checks what
 * was stored, converted, shown and handed over for opening. Most tests pass in a recording host
 * and a scripted file picker and read the outcome from their lists and counters. The account
 * number goes through QSettings, which the tests also read and write directly, behind the window's
 * back. The usual order is to prepare the settings, build the form, settle it with showAndSettle,
 * act, and deliver posted calls before looking. Fresh helpers surround each row, and a message box
 * that the test did not take out of the closer's list fails it.
 */
#include "AccountStore.h"
#include "ConvertStatement.h"
#include "FilePath.h"
#include "MainForm.h"
#include "QtFilePicker.h"
#include "QtHost.h"
#include "QtTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// The two numbers differ, so that a check can tell the value stored beforehand from the one typed
// into the window.
const QString kStoredBefore = QStringLiteral("0000000");
const QString kTyped = QStringLiteral("1234567");

// Takes a QVariant so that rows can also store values of a wrong type. The organisation and
// application names must be the ones the window's own store uses, or the tests would look at other
// settings.
void storeAccountValue(const QVariant& value)
{
    QSettings settings(QStringLiteral("Orvandel"), QStringLiteral("Zumbrel"));
    settings.setValue(QStringLiteral("AccountId"), value);
    settings.sync();
}

// A missing key gives an invalid QVariant, which equals neither of the two numbers, so a lost
// value fails the comparison.
QVariant storedAccountValue()
{
    return QSettings(QStringLiteral("Orvandel"), QStringLiteral("Zumbrel")).value(QStringLiteral("AccountId"));
}

// Looks a child up by object name and type. A miss ends the whole run through qFatal, which is why
// callers use the result without a null check. Asking for QLineEdit also fails if the control of
// that name is of another class.
template <typename T = QWidget> T* control(TMForm& form, const char* name)
{
    auto* widget = form.findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// QWidget has no text of its own, so the known classes are tried in turn. Another class gives a
// marker that no row expects, and the comparison then shows it.
QString textOf(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->text();
    return QStringLiteral("<unknown kind>");
}

// Shows the window, lets its first-show work run and waits until the window is active. A box
// shown meanwhile takes the activation away, and offscreen it does not come back by itself.
bool showAndSettle(TMForm& form)
{
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    // Delivers the calls queued for the window. The wait above can return without having run them,
    // and callers look at the loaded number and the conversion result right after this function.
    QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// Types the text as key events, as a user would, and the first key replaces the selection. With an
// empty `text` nothing is typed and the old text stays.
void replaceText(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// A file that cannot be opened reads as empty, so a `contains` check on it fails.
QByteArray readFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the conversion reports for `text`: nothing when it is empty.
QList<RecordingHost::Error> conversionErrors(const QString& text)
{
    if (text.isEmpty())
        return {};
    // An error is recorded as its caption and its text, in that order.
    return {{QStringLiteral("エラー"), text}};
}

// Keeps the order and the empty arguments, since the tests check how empty ones are counted.
std::vector<std::filesystem::path> toPaths(const QStringList& arguments)
{
    std::vector<std::filesystem::path> paths;
    for (const QString& argument : arguments)
        paths.push_back(toFsPath(argument));
    return paths;
}

// Drags `mime` over the window and drops it there, as a file manager would.
void dropOn(QWidget& form, QMimeData& mime)
{
    // The position only has to lie inside the window, which is 270 by 80.
    const QPoint inside(10, 10);
    // The events hold a pointer to `mime`, not a copy. sendEvent returns after delivery, so the
    // caller's object lives long enough.
    QDragEnterEvent enter(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    // Sent whether or not the window accepted the drag, so a drop can also be tried on a window
    // that refused it.
    QDropEvent drop(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
}

// Stands in for the desktop's handler of file: URLs.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Keeps a reference, so the list must outlive the recorder.
    explicit UrlRecorder(QStringList& opened) : m_opened(opened) {}

public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, so it must stay a slot
    // called "open".
    void open(const QUrl& url) { m_opened.append(url.toLocalFile()); }

private:
    QStringList& m_opened;
};

// Ways to move the focus from the account box to another control of the window.
enum class FocusMove { ClickConvert, ClickQuit, ClickHelp, Tab, Backtab };
// Ways to act on the window, or take the focus off it, without moving the focus to another of its
// controls.
enum class Stay { Return, Deactivate, Close, MessageBox };

} // namespace

// Makes the enums usable as test data columns. The macro must stand outside any namespace, after
// the types are complete.
Q_DECLARE_METATYPE(FocusMove)
Q_DECLARE_METATYPE(Stay)

class tst_MainForm : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each row, not just once per test function.
    void init();
    void cleanup();

    void controlsHaveTheirPlaceAndText_data();
    void controlsHaveTheirPlaceAndText();
    void windowHasFixedSizeFontAndTabOrder();
    void screenReadersHearEachControlsName_data();
    void screenReadersHearEachControlsName();

    void focusMoveStoresBeforeTheClickActs_data();
    void focusMoveStoresBeforeTheClickActs();
    void unchangedTextIsStoredAgain();
    void losingFocusWithoutMoveStoresNothing_data();
    void losingFocusWithoutMoveStoresNothing();
    void failedStoreIsShownAndTextKept();
    void failedStoreStopsWhatMovedTheFocus_data();
    void failedStoreStopsWhatMovedTheFocus();

    void firstShowLoadsTheStoredValue_data();
    void firstShowLoadsTheStoredValue();

    void commandLineConvertsExactlyOneFile_data();
    void commandLineConvertsExactlyOneFile();
    void commandLineEndsOnlyOnceTheMessageIsClosed();

    void outputGoesBesideTheExecutable();
    void convertButtonConvertsTheChosenFile_data();
    void convertButtonConvertsTheChosenFile();
    void droppedFileIsConverted_data();
    void droppedFileIsConverted();
    void nameThatIsNotUtf8IsConverted_data();
    void nameThatIsNotUtf8IsConverted();
    void dropStoresTheTypedNumberBeforeConverting();
    void severalDroppedFilesMakeOneStatement();
    void whatTheChecksFindIsShownBeforeTheHandOver_data();
    void whatTheChecksFindIsShownBeforeTheHandOver();
    void theRealWindowShowsTheWarningsBoxFirst();
    void droppedFileIsWhereTheOpenDialogStarts_data();
    void droppedFileIsWhereTheOpenDialogStarts();
    void helpOpensTheHelpFileBesideTheExecutable();
    void quitButtonRequestsTheEnd();

private:
    // Held by pointer so that each row can start with new helpers and cleanup can end some of them
    // at a chosen point.
    std::unique_ptr<HangWatchdog> m_watchdog;
    std::unique_ptr<TemporarySettings> m_settings;
    std::unique_ptr<MessageBoxCloser> m_closer;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<ScriptedFilePicker> m_picker;
    // Made once and kept for the whole run, unlike the helpers above.
    AccountStore m_store;
};

void tst_MainForm::init()
{
    m_watchdog = std::make_unique<HangWatchdog>();
    // Must be in place before a test stores a number or builds a form.
    m_settings = std::make_unique<TemporarySettings>();
    m_closer = std::make_unique<MessageBoxCloser>();
    m_host = std::make_unique<RecordingHost>();
    m_picker = std::make_unique<ScriptedFilePicker>();
    // A statement left over from an earlier row could satisfy a check on the output, or break the
    // one that expects no file.
    QFile::remove(outputBesideExecutable());
}

void tst_MainForm::cleanup()
{
    // Tests that expect boxes take them out of `seen`; anything left was not expected.
    const QList<MessageBoxCloser::Seen> unexpected = m_closer->seen;
    // The list was copied out first, because this destroys the closer that owns it.
    m_closer.reset();
    QCOMPARE(unexpected, QList<MessageBoxCloser::Seen>());
    m_watchdog.reset();
    QFile::remove(outputBesideExecutable());
    // The forms are locals of the tests and are gone by now. A window left open could keep the
    // activation that the next row waits for.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), qPrintable(describeTopLevelWidgets()));
}

void tst_MainForm::controlsHaveTheirPlaceAndText_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    // The rectangles are x, y, width and height within the window. The Help button, for example,
    // ends at 208 + 49 = 257 across and 48 + 25 = 73 down, inside the 270 by 80 window.
    QTest::newRow("label") << QByteArray("Label1") << QRect(24, 20, 48, 12) << QStringLiteral("口座番号");
    QTest::newRow("account box") << QByteArray("EditAccount") << QRect(88, 16, 137, 20) << QString();
    QTest::newRow("convert") << QByteArray("ButtonConvert") << QRect(48, 48, 89, 25) << QStringLiteral("変換");
    QTest::newRow("quit") << QByteArray("ButtonQuit") << QRect(152, 48, 49, 25) << QStringLiteral("終了");
    QTest::newRow("help") << QByteArray("ButtonHelp") << QRect(208, 48, 49, 25) << QStringLiteral("ヘルプ");
}

void tst_MainForm::controlsHaveTheirPlaceAndText()
{
    QFETCH(QByteArray, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    // The empty list at the end stands for a command line without files. The window is not shown
    // here, so the geometry has to be right as soon as it is built.
    TMForm form(*m_host, *m_picker, m_store, {});
    QWidget* widget = control(form, name.constData());
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(textOf(widget), text);
}

void tst_MainForm::windowHasFixedSizeFontAndTabOrder()
{
    TMForm form(*m_host, *m_picker, m_store, {});
    QCOMPARE(form.objectName(), QStringLiteral("MForm"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Zumbrel"));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(form.minimumSize(), QSize(270, 80));
    QCOMPARE(form.maximumSize(), QSize(270, 80));
    QCOMPARE(form.font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(form.font().pixelSize(), 12);
    QVERIFY(control(form, "ButtonConvert")->font().bold());
    QVERIFY(!control(form, "ButtonQuit")->font().bold());
    QVERIFY(!control(form, "ButtonHelp")->font().bold());
    for (const char* name : {"ButtonConvert", "ButtonQuit", "ButtonHelp"}) {
        auto* button = control<QPushButton>(form, name);
        // In a dialog, Return in the account box would click a default or auto-default button. The
        // test of focus changes expects Return to do nothing but stay in the box.
        QVERIFY2(!button->isDefault() && !button->autoDefault(), name);
    }

    QVERIFY(showAndSettle(form));
    QCOMPARE(form.size(), QSize(270, 80));
    QCOMPARE(QApplication::focusWidget(), control(form, "EditAccount"));
    // Starts in the account box and comes back to it after four Tabs, so the order is a closed
    // ring and the label is not part of it. Each key goes to whichever control has the focus at
    // that moment.
    for (const char* next : {"ButtonConvert", "ButtonQuit", "ButtonHelp", "EditAccount"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control(form, next));
    }
}

void tst_MainForm::screenReadersHearEachControlsName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("spoken");

    QTest::newRow("account box") << QByteArray("EditAccount") << QAccessible::EditableText
                                 << QStringLiteral("口座番号");
    QTest::newRow("convert") << QByteArray("ButtonConvert") << QAccessible::Button << QStringLiteral("変換");
    QTest::newRow("quit") << QByteArray("ButtonQuit") << QAccessible::Button << QStringLiteral("終了");
    QTest::newRow("help") << QByteArray("ButtonHelp") << QAccessible::Button << QStringLiteral("ヘルプ");
}

// What a screen reader says when the control gets the focus: the account box has no text of its
// own and takes its name from the label beside it. None comes with an access key.
void tst_MainForm::screenReadersHearEachControlsName()
{
    QFETCH(QByteArray, name);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, spoken);

    TMForm form(*m_host, *m_picker, m_store, {});
    // Qt owns the returned interface, so it is not deleted here.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(form, name.constData()));
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), spoken);
    // An ampersand in a button's or the label's text would show up here as an Alt key.
    QCOMPARE(accessible->text(QAccessible::Accelerator), QString());
}

void tst_MainForm::focusMoveStoresBeforeTheClickActs_data()
{
    QTest::addColumn<FocusMove>("move");
    QTest::addColumn<QByteArray>("destination");

    QTest::newRow("click on Convert") << FocusMove::ClickConvert << QByteArray("ButtonConvert");
    QTest::newRow("click on Quit") << FocusMove::ClickQuit << QByteArray("ButtonQuit");
    QTest::newRow("click on Help") << FocusMove::ClickHelp << QByteArray("ButtonHelp");
    QTest::newRow("Tab") << FocusMove::Tab << QByteArray("ButtonConvert");
    // Going backwards from the first control wraps round to the last one in the tab order.
    QTest::newRow("Shift+Tab") << FocusMove::Backtab << QByteArray("ButtonHelp");
}

void tst_MainForm::focusMoveStoresBeforeTheClickActs()
{
    QFETCH(FocusMove, move);
    QFETCH(QByteArray, destination);

    storeAccountValue(kStoredBefore);
    TMForm form(*m_host, *m_picker, m_store, {});
    QVERIFY(showAndSettle(form));
    auto* edit = control<QLineEdit>(form, "EditAccount");
    replaceText(edit, kTyped);
    QVariant storedWhenDialogOpened;
    // Reads the settings at the moment the open dialog would appear. Looking only after the click
    // could not tell whether the number was stored before the dialog or after it.
    m_picker->onChoose = [&] { storedWhenDialogOpened = storedAccountValue(); };

    switch (move) {
    case FocusMove::ClickConvert:
    case FocusMove::ClickQuit:
    case FocusMove::ClickHelp:
        // The press moves the focus and the release makes the click, so the store has to happen
        // between the two.
        QTest::mouseClick(control(form, destination.constData()), Qt::LeftButton);
        break;
    case FocusMove::Tab:
        QTest::keyClick(edit, Qt::Key_Tab);
        break;
    case FocusMove::Backtab:
        // Qt reports Shift+Tab as its own key, Key_Backtab, with the Shift modifier still set.
        QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
        break;
    }

    QCOMPARE(QApplication::focusWidget(), control(form, destination.constData()));
    QCOMPARE(storedAccountValue(), QVariant(kTyped));
    // Only a click on Convert opens the dialog, so the other rows have no moment of opening to
    // check.
    if (move == FocusMove::ClickConvert) {
        QCOMPARE(m_picker->calls, 1);
        QCOMPARE(storedWhenDialogOpened, QVariant(kTyped));
    }
}

// The store follows the focus move, not a change of the text. If unchanged text were skipped, the
// value written behind the window would still be there at the end.
void tst_MainForm::unchangedTextIsStoredAgain()
{
    storeAccountValue(kTyped);
    TMForm form(*m_host, *m_picker, m_store, {});
    QVERIFY(showAndSettle(form));
    QCOMPARE(control<QLineEdit>(form, "EditAccount")->text(), kTyped);
    storeAccountValue(kStoredBefore); // changed behind the window's back

    QTest::keyClick(control(form, "EditAccount"), Qt::Key_Tab);

    QCOMPARE(storedAccountValue(), QVariant(kTyped));
}

void tst_MainForm::losingFocusWithoutMoveStoresNothing_data()
{
    QTest::addColumn<Stay>("stay");

    QTest::newRow("Return") << Stay::Return;
    QTest::newRow("another window activated") << Stay::Deactivate;
    QTest::newRow("window closed") << Stay::Close;
    QTest::newRow("message box takes the focus") << Stay::MessageBox;
}

void tst_MainForm::losingFocusWithoutMoveStoresNothing()
{
    QFETCH(Stay, stay);

    storeAccountValue(kStoredBefore);
    TMForm form(*m_host, *m_picker, m_store, {});
    QVERIFY(showAndSettle(form));
    auto* edit = control<QLineEdit>(form, "EditAccount");
    replaceText(edit, kTyped);

    // Declared before the switch because later case labels may not jump over its construction, and
    // so that it is still open when the stored value is checked. Only the Deactivate row shows it.
    QWidget other;
    switch (stay) {
    case Stay::Return:
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), edit);
        break;
    case Stay::Deactivate:
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        break;
    case Stay::Close:
        // Closing hides the form but does not destroy it, since it is a local of this test.
        QVERIFY(form.close());
        break;
    case Stay::MessageBox:
        QMessageBox::information(&form, QStringLiteral("caption"), QStringLiteral("text"));
        // The closer has ended the box by the time the call returns. Its record is cleared because
        // this box was expected, and cleanup fails on what is left.
        QCOMPARE(m_closer->seen.size(), 1);
        m_closer->seen.clear();
        break;
    }

    // The typed number differs from the stored one, so a store on any of these paths would show
    // here.
    QCOMPARE(storedAccountValue(), QVariant(kStoredBefore));
}

void tst_MainForm::failedStoreIsShownAndTextKept()
{
    TMForm form(*m_host, *m_picker, m_store, {});
    QVERIFY(showAndSettle(form));
    auto* edit = control<QLineEdit>(form, "EditAccount");
    replaceText(edit, kTyped);
    // Done only after the window has loaded its number and the text is typed, so that the failure
    // falls on the store and not on the first show.
    m_settings->makeUnwritable();

    QTest::keyClick(edit, Qt::Key_Tab);

    // Keeps looking for a while, since the box may come up only after the key click has returned.
    QTRY_COMPARE(m_closer->seen.size(), 1);
    // The fields are caption, text, icon and number of buttons.
    const MessageBoxCloser::Seen expected{
        QStringLiteral("Zumbrel"), QStringLiteral("'AccountId' の設定に失敗しました."), QMessageBox::Critical, 1};
    QCOMPARE(m_closer->seen.takeFirst(), expected);
    QCOMPARE(edit->text(), kTyped);
}

void tst_MainForm::failedStoreStopsWhatMovedTheFocus_data()
{
    QTest::addColumn<QByteArray>("button"); // empty: a dropped file

    QTest::newRow("click on Convert") << QByteArray("ButtonConvert");
    QTest::newRow("click on Quit") << QByteArray("ButtonQuit");
    QTest::newRow("click on Help") << QByteArray("ButtonHelp");
    QTest::newRow("dropped file") << QByteArray();
}

// The error comes first, and what moved the focus does not go on as if the number had been stored:
// no dialog opens, nothing is converted or opened, the program does not end. A later click, which
// moves no focus, acts as usual.
void tst_MainForm::failedStoreStopsWhatMovedTheFocus()
{
    QFETCH(QByteArray, button);

    TMForm form(*m_host, *m_picker, m_store, {});
    // Connected before the window is shown, so that no request to quit goes uncounted.
    QSignalSpy quit(&form, &TMForm::quitRequested);
    QVERIFY(showAndSettle(form));
    auto* edit = control<QLineEdit>(form, "EditAccount");
    replaceText(edit, kTyped);
    m_settings->makeUnwritable();
    // Gives the picker a real file to answer with. If the dialog did open by mistake, the
    // conversion would go through and show up in the checks below.
    m_picker->answers = QStringList{statementFixture()};
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(statementFixture())});

    if (button.isEmpty()) {
        dropOn(form, mime);
    } else {
        QTest::mouseClick(control(form, button.constData()), Qt::LeftButton);
    }

    QTRY_COMPARE(m_closer->seen.size(), 1);
    const MessageBoxCloser::Seen expected{
        QStringLiteral("Zumbrel"), QStringLiteral("'AccountId' の設定に失敗しました."), QMessageBox::Critical, 1};
    QCOMPARE(m_closer->seen.takeFirst(), expected);
    QCOMPARE(m_picker->calls, 0);
    QCOMPARE(m_host->opened, QStringList());
    QCOMPARE(m_host->errors, QList<RecordingHost::Error>());
    QCOMPARE(quit.count(), 0);
    // init removed this file, so it can exist only if this row wrote it.
    QVERIFY(!QFile::exists(outputBesideExecutable()));
    QCOMPARE(edit->text(), kTyped);

    // A drop does not move the focus to a button, so the second step below has nothing to repeat
    // for this row.
    if (button.isEmpty())
        return;
    // The first click left the focus on this button, so this one does not set off another store,
    // although the settings are still unwritable.
    QTest::mouseClick(control(form, button.constData()), Qt::LeftButton);
    // Adds up whatever the button did. Quit gives one signal and Help one opened file, so 1;
    // Convert calls the picker and then opens the statement, so 1 + 1 = 2.
    QCOMPARE(m_picker->calls + m_host->opened.size() + quit.count(), 1 + (button == "ButtonConvert" ? 1 : 0));
}

void tst_MainForm::firstShowLoadsTheStoredValue_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("wrongType");

    QTest::newRow("text") << QVariant(kTyped) << kTyped << false;
    QTest::newRow("Japanese text") << QVariant(QStringLiteral("口座１２３")) << QStringLiteral("口座１２３") << false;
    // An empty text, a missing value and an empty binary value all leave the box empty without an
    // error.
    QTest::newRow("empty text") << QVariant(QString()) << QString() << false;
    QTest::newRow("missing") << QVariant() << QString() << false;
    QTest::newRow("empty binary") << QVariant(QByteArray()) << QString() << false;
    // The bytes are the same digits as in the "text" row, so only the type of the value can cause
    // the error.
    QTest::newRow("binary") << QVariant(QByteArray("1234567")) << QString() << true;
    QTest::newRow("list") << QVariant(QStringList{QStringLiteral("123"), QStringLiteral("456")}) << QString() << true;
    QTest::newRow("point") << QVariant(QPoint(1, 2)) << QString() << true;
}

// Started with a file to convert, so that a wrong type can be seen to skip the conversion and the
// end of the program as well.
void tst_MainForm::firstShowLoadsTheStoredValue()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(bool, wrongType);

    // An invalid QVariant stands for the "missing" row: nothing is written at all, whereas the
    // "empty text" row stores an empty string.
    if (stored.isValid())
        storeAccountValue(stored);
    TMForm form(*m_host, *m_picker, m_store, {toFsPath(statementFixture())});
    // The first show can already ask for the end of the program, so the spy has to be listening
    // before it.
    QSignalSpy quit(&form, &TMForm::quitRequested);
    QVERIFY(showAndSettle(form));

    QCOMPARE(control<QLineEdit>(form, "EditAccount")->text(), shown);
    // A wrong type gives one error box and stops there: the file from the command line is not
    // converted and the window stays.
    if (wrongType) {
        const MessageBoxCloser::Seen expected{
            QStringLiteral("Zumbrel"), QStringLiteral("'AccountId' のデータ型が不正です."), QMessageBox::Critical, 1};
        QCOMPARE(m_closer->seen, QList<MessageBoxCloser::Seen>{expected});
        m_closer->seen.clear();
        QCOMPARE(m_host->opened, QStringList());
        QCOMPARE(quit.count(), 0);
    } else {
        QCOMPARE(m_host->opened, QStringList{outputBesideExecutable()});
        // The number is written in UTF-8 as shown in the box. For the empty rows this looks for
        // "<ACCTID><ACCTTYPE>", so a file is converted without a number too.
        QVERIFY(readFile(outputBesideExecutable()).contains("<ACCTID>" + shown.toUtf8() + "<ACCTTYPE>"));
        QCOMPARE(quit.count(), 1);
    }
}

void tst_MainForm::commandLineConvertsExactlyOneFile_data()
{
    const QString missing = QDir::temp().filePath(QStringLiteral("zumbrel-no-such-file.csv"));

    QTest::addColumn<QStringList>("arguments");
    // Whether a conversion is attempted, not whether it succeeds.
    QTest::addColumn<bool>("converts");
    QTest::addColumn<QString>("error");

    QTest::newRow("no argument") << QStringList() << false << QString();
    QTest::newRow("one file") << QStringList{statementFixture()} << true << QString();
    // Two files on the command line are left alone, while two dropped files are converted.
    QTest::newRow("two files") << QStringList{statementFixture(), statementFixture()} << false << QString();
    // Empty arguments do not count: one empty argument alone leaves no file, and an empty one next
    // to a file leaves exactly one.
    QTest::newRow("one empty argument") << QStringList{QString()} << false << QString();
    QTest::newRow("a file and an empty argument") << QStringList{QString(), statementFixture()} << true << QString();
    QTest::newRow("one missing file") << QStringList{missing} << true << QStringLiteral("CSVファイルを開けません");
}

void tst_MainForm::commandLineConvertsExactlyOneFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, converts);
    QFETCH(QString, error);

    storeAccountValue(kTyped);
    TMForm form(*m_host, *m_picker, m_store, toPaths(arguments));
    QSignalSpy quit(&form, &TMForm::quitRequested);
    QVERIFY(showAndSettle(form));
    QCOMPARE(control<QLineEdit>(form, "EditAccount")->text(), kTyped);

    // A statement is opened only after a conversion without an error, but the end is requested
    // after any attempt. The missing file therefore gives no opened file, one error and one
    // request to quit.
    const bool opens = converts && error.isEmpty();
    QCOMPARE(m_host->opened, opens ? QStringList{outputBesideExecutable()} : QStringList());
    QCOMPARE(m_host->errors, conversionErrors(error));
    QCOMPARE(quit.count(), converts ? 1 : 0);
}

void tst_MainForm::commandLineEndsOnlyOnceTheMessageIsClosed()
{
    // The real host shows a real box. The recording host only notes the error, so it could not
    // show whether the request to quit waits for the box to be closed.
    QtHost host;
    TMForm form(host, *m_picker, m_store,
                {toFsPath(QDir::temp().filePath(QStringLiteral("zumbrel-no-such-file.csv")))});
    QSignalSpy quit(&form, &TMForm::quitRequested);
    // Stays at -1 if no box comes up, which the check for 0 below would then catch.
    qsizetype quitsWhileBoxUp = -1;
    // Runs while the box is still open.
    m_closer->onBox = [&] { quitsWhileBoxUp = quit.count(); };

    QVERIFY(showAndSettle(form));

    const MessageBoxCloser::Seen expected{QStringLiteral("エラー"), QStringLiteral("CSVファイルを開けません"),
                                          QMessageBox::NoIcon, 1};
    QCOMPARE(m_closer->seen, QList<MessageBoxCloser::Seen>{expected});
    m_closer->seen.clear();
    QCOMPARE(quitsWhileBoxUp, 0);
    QCOMPARE(quit.count(), 1);
}

void tst_MainForm::outputGoesBesideTheExecutable()
{
    QTemporaryDir workDir;
    const QString csvName = QStringLiteral("bank statement.csv");
    QVERIFY(QFile::copy(statementFixture(), workDir.filePath(csvName)));
    const QString previousDir = QDir::currentPath();
    // The relative CSV name is found from here. A statement written relative to the working
    // directory would land here too, which the check for Zumbrel.ofx in this directory would
    // catch.
    QVERIFY(QDir::setCurrent(workDir.path()));

    TMForm form(*m_host, *m_picker, m_store, {});
    // Set directly, without typing, focus move or stored value, so the number in the statement
    // comes from the box itself.
    control<QLineEdit>(form, "EditAccount")->setText(QStringLiteral("１２３４５６７"));
    form.ConvertFile(toFsPath(csvName));
    // Restored before the checks, because a failing check returns at once and would leave the
    // later tests in a directory that is about to be deleted.
    QDir::setCurrent(previousDir);

    QCOMPARE(m_host->errors, QList<RecordingHost::Error>());
    QCOMPARE(m_host->opened, QStringList{outputBesideExecutable()});
    QVERIFY(!QFile::exists(workDir.filePath(QStringLiteral("Zumbrel.ofx"))));
    // The escapes are the UTF-8 bytes of １２３, the first three of the full-width digits set above.
    // They are kept and not turned into ASCII digits.
    QVERIFY(readFile(outputBesideExecutable()).contains("<ACCTID>\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93"));
}

void tst_MainForm::convertButtonConvertsTheChosenFile_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("error");

    QTest::newRow("a bank file") << statementFixture() << true << QString();
    // An empty answer from the picker means that the dialog was cancelled; neither a statement nor
    // an error may follow.
    QTest::newRow("cancelled") << QString() << false << QString();
    QTest::newRow("typed name of a missing file") << QDir::temp().filePath(QStringLiteral("zumbrel-no-such-file.csv"))
                                                  << false << QStringLiteral("CSVファイルを開けません");
}

void tst_MainForm::convertButtonConvertsTheChosenFile()
{
    QFETCH(QString, chosen);
    QFETCH(bool, opens);
    QFETCH(QString, error);

    TMForm form(*m_host, *m_picker, m_store, {});
    QVERIFY(showAndSettle(form));
    m_picker->answers = QStringList{chosen};

    QTest::mouseClick(control(form, "ButtonConvert"), Qt::LeftButton);

    QCOMPARE(m_picker->calls, 1);
    QCOMPARE(m_host->opened, opens ? QStringList{outputBesideExecutable()} : QStringList());
    QCOMPARE(m_host->errors, conversionErrors(error));
}

void tst_MainForm::droppedFileIsConverted_data()
{
    const QUrl file = QUrl::fromLocalFile(statementFixture());

    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("converts");

    QTest::newRow("one file") << QList<QUrl>{file} << true;
    // Two files give one statement, opened once.
    QTest::newRow("two files") << QList<QUrl>{file, file} << true;
    QTest::newRow("a web address") << QList<QUrl>{QUrl(QStringLiteral("https://example.com/a.csv"))} << false;
    // One address that is not a local file makes the window refuse the whole drop; the file next
    // to it is not converted on its own.
    QTest::newRow("a file and a web address")
        << QList<QUrl>{file, QUrl(QStringLiteral("https://example.com/a.csv"))} << false;
}

void tst_MainForm::droppedFileIsConverted()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, converts);

    TMForm form(*m_host, *m_picker, m_store, {});
    QVERIFY(showAndSettle(form));
    QVERIFY(form.acceptDrops());
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint inside(10, 10);

    // Built here instead of in dropOn, because the test has to see whether the window accepted the
    // drag.
    QDragEnterEvent enter(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QCOMPARE(enter.isAccepted(), converts);
    // Sent after a refused drag as well, so the rows with a web address also check that the drop
    // itself converts nothing.
    QDropEvent drop(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    // Runs the calls the drop left in the window's queue, so that the conversion is over before
    // the lists are read.
    QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);

    QCOMPARE(m_host->opened, converts ? QStringList{outputBesideExecutable()} : QStringList());
    QCOMPARE(m_host->errors, QList<RecordingHost::Error>());
}

void tst_MainForm::nameThatIsNotUtf8IsConverted_data()
{
    QTest::addColumn<QByteArray>("way");

    QTest::newRow("command line") << QByteArray("command line");
    QTest::newRow("dropped file") << QByteArray("drop");
}

// "あ 明細.csv" in Shift-JIS, as an archive made on Windows unpacks it: no valid UTF-8, so any
// decoding into text on the way loses the name.
void tst_MainForm::nameThatIsNotUtf8IsConverted()
{
#ifdef Q_OS_WIN
    QSKIP("Windows file names are UTF-16 and always reach Qt whole");
#else
    QFETCH(QByteArray, way);
    QTemporaryDir dir;
    const std::string name = "\x82\xa0 \x96\xbe\x8d\xd7.csv";
    // The name is added as bytes and never passes through a QString, which could not hold it.
    const std::filesystem::path csv = std::filesystem::path(dir.path().toStdString()) / name;
    std::filesystem::copy_file(toFsPath(statementFixture()), csv);

    std::vector<std::filesystem::path> arguments;
    if (way == "command line")
        arguments.push_back(csv);
    TMForm form(*m_host, *m_picker, m_store, arguments);
    QVERIFY(showAndSettle(form));
    if (way == "drop") {
        // A file manager percent-encodes each byte of the name.
        QMimeData mime;
        // Written as raw data because a URL made from a QString path would already have lost the
        // bytes. The slashes stay unencoded to keep the path's structure, and each line of a
        // text/uri-list ends in CR LF.
        mime.setData(QStringLiteral("text/uri-list"),
                     "file://" + QByteArray::fromStdString(csv.native()).toPercentEncoding("/") + "\r\n");
        dropOn(form, mime);
        QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
    }

    QCOMPARE(m_host->errors, QList<RecordingHost::Error>());
    QCOMPARE(m_host->opened, QStringList{outputBesideExecutable()});
#endif
}

// The fixture's header and its two transactions, each with its line end.
QList<QByteArray> fixtureLines()
{
    QList<QByteArray> lines;
    const QByteArray bytes = readFile(statementFixture());
    // Relies on each line of the fixture, the last one included, ending in a line feed; the search
    // moves on from there.
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', from);
        // The extra 1 takes in the line feed, so the lines can be joined again in any choice and
        // order without adding one.
        lines.append(bytes.mid(from, end - from + 1));
        from = end + 1;
    }
    return lines;
}

// Returns the full path. The file is closed, and so flushed, when the function returns, before the
// caller can use it. A short write ends the run instead of leaving a truncated CSV to be tested.
QString writeCsv(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

// Two downloads that overlap, dropped in the wrong order, make the statement of the whole period, as
// one download of it does, and nothing is said.
void tst_MainForm::severalDroppedFilesMakeOneStatement()
{
    QTemporaryDir dir;
    RecordingHost reference;
    const QString whole = dir.filePath(QStringLiteral("whole.ofx"));
    // The reference is made without the window. No number is stored in this test, so the window's
    // box is empty and has to match the default parameters for the files to be equal.
    ConvertStatement(toFsPath(statementFixture()), toFsPath(whole), ConvParam{}, reference);
    // Makes sure the reference was written, since readFile would give equal empty bytes for two
    // missing files.
    QCOMPARE(reference.opened, QStringList{whole});
    const QList<QByteArray> lines = fixtureLines();
    QCOMPARE(lines.size(), 3);
    // The later file alone lacks the first transaction; the earlier holds both.
    const QString first = writeCsv(dir, QStringLiteral("first.csv"), lines[0] + lines[1] + lines[2]);
    // The second transaction is now in both files and must appear once in the statement.
    const QString second = writeCsv(dir, QStringLiteral("second.csv"), lines[0] + lines[2]);

    TMForm form(*m_host, *m_picker, m_store, {});
    QVERIFY(showAndSettle(form));
    QMimeData mime;
    // The later period comes first, so the result cannot depend on the order of the drop.
    mime.setUrls({QUrl::fromLocalFile(second), QUrl::fromLocalFile(first)});
    dropOn(form, mime);
    QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);

    QCOMPARE(m_host->errors, QList<RecordingHost::Error>());
    QCOMPARE(m_host->warnings, QList<RecordingHost::Error>());
    QCOMPARE(m_host->opened, QStringList{outputBesideExecutable()});
    // Compares the whole contents, so a transaction that is doubled, lost or out of place makes a
    // difference.
    QVERIFY(readFile(outputBesideExecutable()) == readFile(whole));
}

void tst_MainForm::whatTheChecksFindIsShownBeforeTheHandOver_data()
{
    QTest::addColumn<QByteArray>("way");
    QTest::addColumn<bool>("balanceGap");

    // Three ways in, each with and without a gap, give six rows.
    for (const char* way : {"click", "drop", "command line"}) {
        QTest::addRow("%s, a clean file", way) << QByteArray(way) << false;
        QTest::addRow("%s, a balance gap", way) << QByteArray(way) << true;
    }
}

// A statement with a warning is written and handed over all the same, once the box that lists the
// warnings was closed; a clean file shows no box.
void tst_MainForm::whatTheChecksFindIsShownBeforeTheHandOver()
{
    QFETCH(QByteArray, way);
    QFETCH(bool, balanceGap);
    QTemporaryDir dir;
    const QList<QByteArray> lines = fixtureLines();
    QByteArray second = lines[2];
    // The first transaction leaves 120000 and the second pays out 5000, so 115000 is right and
    // 114000 is 1000 short. The quotes in the pattern make sure a whole field is replaced.
    if (balanceGap)
        second.replace("\"115000\"", "\"114000\"");
    const QString csv = writeCsv(dir, QStringLiteral("history.csv"), lines[0] + lines[1] + second);

    std::vector<std::filesystem::path> arguments;
    if (way == "command line")
        arguments.push_back(toFsPath(csv));
    TMForm form(*m_host, *m_picker, m_store, arguments);
    QVERIFY(showAndSettle(form));
    if (way == "click") {
        m_picker->answers = {csv};
        QTest::mouseClick(control(form, "ButtonConvert"), Qt::LeftButton);
    } else if (way == "drop") {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(csv)});
        dropOn(form, mime);
        QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
    }

    QCOMPARE(m_host->errors, QList<RecordingHost::Error>());
    QCOMPARE(m_host->opened, QStringList{outputBesideExecutable()});
    if (!balanceGap) {
        QCOMPARE(m_host->warnings, QList<RecordingHost::Error>());
        return;
    }
    const RecordingHost::Error box{QStringLiteral("Zumbrel: check the statement"),
                                   QStringLiteral("The statement was written. Look at these before you import it:\n"
                                                  "history.csv, line 3: the balance 114000 is not 115000, the "
                                                  "previous balance 120000 less the amount paid out 5000; a line may "
                                                  "be missing or misread")};
    QCOMPARE(m_host->warnings, QList<RecordingHost::Error>{box});
    // No file had been opened when the warnings were shown.
    QCOMPARE(m_host->openedBeforeWarnings, 0);
    // The statement carries the balance as the file gives it, not the 115000 that was worked out.
    QVERIFY(readFile(outputBesideExecutable()).contains("<BALAMT>114000\n"));
}

// The window as it runs, with its own message boxes: the warnings come in a box of their own, with
// the warning icon and one button, and nothing is handed to the desktop while it is up.
void tst_MainForm::theRealWindowShowsTheWarningsBoxFirst()
{
    QTemporaryDir dir;
    const QList<QByteArray> lines = fixtureLines();
    // replace changes the array in place, so it works on a copy of the const line. The balance
    // becomes 1 where 120000 - 5000 = 115000 is expected.
    const QString csv =
        writeCsv(dir, QStringLiteral("history.csv"), lines[0] + lines[1] + QByteArray(lines[2]).replace("115000", "1"));
    QStringList openedWhileBoxUp;
    QStringList opened;
    UrlRecorder recorder(opened);
    // File URLs that Qt would pass to the desktop now go to the recorder, so no application is
    // started.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    m_closer->answer = QMessageBox::No; // the advice, where the desktop has no application, shows no folder
    // Called for each box. The box is already in `seen` by then, so a size of 1 picks out the
    // first; a later one with advice must not overwrite what was noted.
    m_closer->onBox = [&] {
        if (m_closer->seen.size() == 1)
            openedWhileBoxUp = opened;
    };

    // This constructor takes only the files, so the window works with its own host and picker
    // instead of the test's.
    TMForm form({toFsPath(csv)});
    QSignalSpy quit(&form, &TMForm::quitRequested);
    QVERIFY(showAndSettle(form));
    // Taken back before the outcome is checked, as a failing check leaves the function at once.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    QCOMPARE(quit.size(), 1);
    QVERIFY(!m_closer->seen.isEmpty());
    const MessageBoxCloser::Seen warnings = m_closer->seen.takeFirst();
    QCOMPARE(warnings.caption, QStringLiteral("Zumbrel: check the statement"));
    QVERIFY2(warnings.text.contains(QStringLiteral("history.csv, line 3: the balance 1 is not 115000, the previous "
                                                   "balance 120000 less the amount paid out 5000")),
             qPrintable(warnings.text));
    QCOMPARE(warnings.icon, QMessageBox::Warning);
    QCOMPARE(warnings.buttons, 1);
    QCOMPARE(openedWhileBoxUp, QStringList());
    // Then the hand-over: the desktop's "open", or where there is no application, its advice.
    QVERIFY(m_closer->seen.size() + opened.size() == 1);
    // Either the recorder got the statement or one advice box came up, never both. That box was
    // allowed for, so it must not reach cleanup.
    m_closer->seen.clear();
}

// A drop moves no focus, so the number typed into the box has not been stored by the time the file
// arrives; it must be stored then, as a click on Convert would have.
void tst_MainForm::dropStoresTheTypedNumberBeforeConverting()
{
    storeAccountValue(kStoredBefore);
    TMForm form(*m_host, *m_picker, m_store, {});
    QVERIFY(showAndSettle(form));
    auto* edit = control<QLineEdit>(form, "EditAccount");
    replaceText(edit, kTyped);
    // Shows that the focus has not left the box, so a store seen below can only come from the
    // drop.
    QCOMPARE(QApplication::focusWidget(), edit);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(statementFixture())});

    dropOn(form, mime);
    QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);

    QCOMPARE(m_host->errors, QList<RecordingHost::Error>());
    QCOMPARE(m_host->opened, QStringList{outputBesideExecutable()});
    QCOMPARE(storedAccountValue(), QVariant(kTyped));
    // The same number must be in the settings and in the statement, not the older one from the
    // settings.
    QVERIFY(readFile(outputBesideExecutable()).contains("<ACCTID>" + kTyped.toUtf8() + "<ACCTTYPE>"));
}

// The bank's file is dropped from where it was saved: the next open dialog, in this run or the next,
// starts there. A folder whose name is not UTF-8 (unpacked from an archive made on Windows) is
// remembered byte for byte, although no dialog can be told to start in it.
void tst_MainForm::droppedFileIsWhereTheOpenDialogStarts_data()
{
    QTest::addColumn<QByteArray>("folderName");
    QTest::newRow("UTF-8 name") << QByteArray("明細");
    QTest::newRow("Shift-JIS name") << QByteArray("\x96\xbe\x8d\xd7");
}

void tst_MainForm::droppedFileIsWhereTheOpenDialogStarts()
{
    QFETCH(QByteArray, folderName);
    QTemporaryDir dir;
    // The folder name is appended as bytes, so the Shift-JIS row gets a folder whose name is not
    // valid UTF-8.
    const std::filesystem::path folder = toFsPath(QDir(dir.path()).absolutePath()) / folderName.toStdString();
    std::filesystem::create_directory(folder);
    const std::filesystem::path csv = folder / "statement.csv";
    std::filesystem::copy_file(toFsPath(statementFixture()), csv);
    TMForm form(*m_host, *m_picker, m_store, {});
    QVERIFY(showAndSettle(form));
    QMimeData mime;
    // fromEncoded takes the percent-encoded bytes as they are. Building the URL from a QString
    // would replace the ones that are not UTF-8.
    mime.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(csv.native()).toPercentEncoding("/"))});

    dropOn(form, mime);
    QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);

    QCOMPARE(m_host->opened, QStringList{outputBesideExecutable()});
    // Compares the native form, so the remembered folder has to match byte for byte.
    QCOMPARE(m_store.lastCsvFolder().native(), folder.native());
    // Going to a QString and back shows whether the name survives as text. 明細 in UTF-8 does, and a
    // newly made picker must then start there; the Shift-JIS bytes do not, so that row ends with
    // the check above.
    if (toFsPath(toQString(folder)) == folder)
        QCOMPARE(QtFilePicker().startFolder(), toQString(folder));
}

void tst_MainForm::helpOpensTheHelpFileBesideTheExecutable()
{
    TMForm form(*m_host, *m_picker, m_store, {});
    QVERIFY(showAndSettle(form));

    QTest::mouseClick(control(form, "ButtonHelp"), Qt::LeftButton);

    // The path is built from the directory of the running test, as that is the executable here.
    QCOMPARE(m_host->opened, QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/Zumbrel.chm")});
    QCOMPARE(m_host->errors, QList<RecordingHost::Error>());
}

void tst_MainForm::quitButtonRequestsTheEnd()
{
    TMForm form(*m_host, *m_picker, m_store, {});
    QSignalSpy quit(&form, &TMForm::quitRequested);
    QVERIFY(showAndSettle(form));

    QTest::mouseClick(control(form, "ButtonQuit"), Qt::LeftButton);

    // The button only sends the signal and ends nothing by itself, which is why the test can go on
    // and count it.
    QCOMPARE(quit.count(), 1);
}

// Creates the QApplication that widgets need and runs the slots. The include after it brings in
// the meta-object code for the Q_OBJECT classes defined in this .cpp.
QTEST_MAIN(tst_MainForm)
#include "tst_mainform.moc"
