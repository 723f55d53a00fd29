#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>
#include <vector>

class AccountStore;
class FilePicker;
class Host;
class QLabel;
class QLineEdit;
class QPushButton;

// The program's one window: the account number box and the Convert, Quit and Help buttons.
//
// The account number is stored whenever the focus leaves the box for another control of this
// window, so a click on Convert stores it before the conversion starts, and when a file is dropped,
// before it is converted; nothing else stores it. When that store fails, the error is shown and the
// click or drop that caused it does nothing further.
// When the window is first shown it loads the stored number and, if the command line names
// exactly one file, converts that file and then emits quitRequested(). Dropping one file onto the
// window converts it as Convert would; dropping several converts them into one statement.
//
// Termination leaves as the signal quitRequested(), which the program connects to
// QCoreApplication::quit through a queued connection: a quit asked for before the event loop
// runs would otherwise be lost.
class TMForm : public QWidget {
    Q_OBJECT

public:
    // The window as the program runs it: message boxes and the desktop's "open", the standard open
    // dialog and the user's settings. `arguments` is the command line without the program's own
    // name and without Qt's own options.
    explicit TMForm(std::vector<std::filesystem::path> arguments, QWidget* parent = nullptr);

    // The window with its outside world supplied; the caller keeps the parts alive as long as the
    // window.
    TMForm(Host& host, FilePicker& picker, AccountStore& store, std::vector<std::filesystem::path> arguments,
           QWidget* parent = nullptr);

    ~TMForm() override;

    // Converts `csvPath` into "Zumbrel.ofx" beside the running executable, or in the user's data
    // location when the user cannot write there, with the account number as the box shows it.
    // Failures are shown by the conversion itself.
    void ConvertFile(const std::filesystem::path& csvPath);

    // Converts several downloads of the account into one statement, as ConvertFile does one.
    void ConvertFiles(const std::vector<std::filesystem::path>& csvPaths);

    // Fills the box with the stored account number. Returns false after showing the error when the
    // stored value is not text; the box is then left empty.
    bool LoadAccountId();

    // Stores the box's text. Returns false when the store failed: the error is then shown once the
    // current event has been handled, and the box keeps its text.
    bool SaveAccountId();

signals:
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ButtonConvertClick();
    void EditAccountExit();
    void ButtonQuitClick();
    void FormShow();
    void ButtonHelpClick();

    void createControls();
    bool focusMovedToAnotherControl(Qt::FocusReason reason) const;
    bool storeFailureShowing() const { return m_storeFailurePending; }

    std::unique_ptr<Host> m_ownHost;
    std::unique_ptr<FilePicker> m_ownPicker;
    std::unique_ptr<AccountStore> m_ownStore;
    Host& m_host;
    FilePicker& m_picker;
    AccountStore& m_store;
    const std::vector<std::filesystem::path> m_arguments;
    bool m_shownBefore = false;
    // From a failed store until its error box was closed: the click that moved the focus away from
    // the box arrives in this time and must not act.
    bool m_storeFailurePending = false;

    QLabel* m_label = nullptr;
    QLineEdit* m_editAccount = nullptr;
    QPushButton* m_buttonConvert = nullptr;
    QPushButton* m_buttonQuit = nullptr;
    QPushButton* m_buttonHelp = nullptr;
};
