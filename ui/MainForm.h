#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class AccountStore;
class FilePicker;
class Host;
class QLabel;
class QLineEdit;
class QPushButton;

// The program's one window: the account number box and the Convert, Quit and Help buttons.
//
// The account number is stored whenever the focus leaves the box for another control of this
// window, so a click on Convert stores it before the conversion starts; nothing else stores it.
// When the window is first shown it loads the stored number and, if the command line names
// exactly one file, converts that file and then emits quitRequested(). Dropping one file onto the
// window converts it as Convert would.
//
// Termination leaves as the signal quitRequested(), which the program connects to
// QCoreApplication::quit through a queued connection: a quit asked for before the event loop
// runs would otherwise be lost.
class TMForm : public QWidget {
    Q_OBJECT

public:
    // The window as the program runs it: message boxes and the desktop's "open", the standard open
    // dialog, the user's settings, and the process's command line without Qt's own options.
    explicit TMForm(QWidget* parent = nullptr);

    // The window with its outside world supplied; the caller keeps the parts alive as long as the
    // window. `arguments` is the command line without the program's own name.
    TMForm(Host& host, FilePicker& picker, AccountStore& store, QStringList arguments, QWidget* parent = nullptr);

    ~TMForm() override;

    // Converts `csvPath` into "Zumbrel.ofx" beside the running executable, or in the user's data
    // location when the user cannot write there, with the account number as the box shows it.
    // Failures are shown by the conversion itself.
    void ConvertFile(const QString& csvPath);

    // Fills the box with the stored account number. Returns false after showing the error when the
    // stored value is not text; the box is then left empty.
    bool LoadAccountId();

    // Stores the box's text. A failed store is shown as an error once the current event has been
    // handled; the box keeps its text.
    void SaveAccountId();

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
    QString commandLineFile() const;

    std::unique_ptr<Host> m_ownHost;
    std::unique_ptr<FilePicker> m_ownPicker;
    std::unique_ptr<AccountStore> m_ownStore;
    Host& m_host;
    FilePicker& m_picker;
    AccountStore& m_store;
    const QStringList m_arguments;
    bool m_shownBefore = false;

    QLabel* m_label = nullptr;
    QLineEdit* m_editAccount = nullptr;
    QPushButton* m_buttonConvert = nullptr;
    QPushButton* m_buttonQuit = nullptr;
    QPushButton* m_buttonHelp = nullptr;
};
