#include "MainForm.h"

#include "AccountIdSetting.h"
#include "AccountStore.h"
#include "ApplicationError.h"
#include "ApplicationTitle.h"
#include "CommandLine.h"
#include "ConvertStatement.h"
#include "FilePath.h"
#include "HelpFiles.h"
#include "QtFilePicker.h"
#include "QtHost.h"
#include "StatementFile.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace {

const QString kWindowFontFamily = QStringLiteral("ＭＳ Ｐゴシック");

// The layout is drawn for the Japanese Windows UI font at 12 pixels. Where that font is missing,
// its English name and IPAPGothic (Debian's fonts-ipafont-gothic), which has the same metrics,
// stand in.
QFont windowFont()
{
    QFont::insertSubstitutions(kWindowFontFamily, {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic")});
    QFont font(kWindowFontFamily);
    font.setPixelSize(12);
    return font;
}

QPushButton* createButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // A click must take the focus everywhere (macOS buttons do not by default), because that focus
    // move is what stores the account number before the click acts.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// The files of a drop of local files (one, or several downloads that make one statement); nothing
// when anything dropped is not a local file.
std::vector<std::filesystem::path> droppedLocalFiles(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : mime->urls()) {
        std::filesystem::path file = localFileOf(url);
        if (file.empty())
            return {};
        files.push_back(std::move(file));
    }
    return files;
}

} // namespace

TMForm::TMForm(std::vector<std::filesystem::path> arguments, QWidget* parent)
    : QWidget(parent), m_ownHost(std::make_unique<QtHost>(this)), m_ownPicker(std::make_unique<QtFilePicker>()),
      m_ownStore(std::make_unique<AccountStore>()), m_host(*m_ownHost), m_picker(*m_ownPicker), m_store(*m_ownStore),
      m_arguments(std::move(arguments))
{
    createControls();
}

TMForm::TMForm(Host& host, FilePicker& picker, AccountStore& store, std::vector<std::filesystem::path> arguments,
               QWidget* parent)
    : QWidget(parent), m_host(host), m_picker(picker), m_store(store), m_arguments(std::move(arguments))
{
    createControls();
}

TMForm::~TMForm() = default;

void TMForm::createControls()
{
    setObjectName(QStringLiteral("MForm"));
    setWindowTitle(kApplicationTitle);
    setFont(windowFont());
    setFixedSize(270, 80);
    setAcceptDrops(true);

    m_label = new QLabel(QStringLiteral("口座番号"), this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setGeometry(24, 20, 48, 12);

    m_editAccount = new QLineEdit(this);
    m_editAccount->setObjectName(QStringLiteral("EditAccount"));
    m_editAccount->setGeometry(88, 16, 137, 20);
    m_editAccount->installEventFilter(this);
    // Screen readers name the box after the label that is its buddy. The label has no "&", so no
    // access key comes with it.
    m_label->setBuddy(m_editAccount);

    m_buttonConvert = createButton(this, "ButtonConvert", QStringLiteral("変換"), QRect(48, 48, 89, 25));
    QFont bold = m_buttonConvert->font();
    bold.setBold(true);
    m_buttonConvert->setFont(bold);
    m_buttonQuit = createButton(this, "ButtonQuit", QStringLiteral("終了"), QRect(152, 48, 49, 25));
    m_buttonHelp = createButton(this, "ButtonHelp", QStringLiteral("ヘルプ"), QRect(208, 48, 49, 25));

    setTabOrder(m_editAccount, m_buttonConvert);
    setTabOrder(m_buttonConvert, m_buttonQuit);
    setTabOrder(m_buttonQuit, m_buttonHelp);

    connect(m_buttonConvert, &QPushButton::clicked, this, &TMForm::ButtonConvertClick);
    connect(m_buttonQuit, &QPushButton::clicked, this, &TMForm::ButtonQuitClick);
    connect(m_buttonHelp, &QPushButton::clicked, this, &TMForm::ButtonHelpClick);
}

void TMForm::ConvertFile(const std::filesystem::path& csvPath)
{
    ConvertFiles({csvPath});
}

void TMForm::ConvertFiles(const std::vector<std::filesystem::path>& csvPaths)
{
    ConvParam param;
    param.accountId = m_editAccount->text().toStdString();
    ConvertStatement(csvPaths, statementFileForThisProgram(), param, m_host);
}

bool TMForm::LoadAccountId()
{
    const AccountStore::Loaded loaded = m_store.load();
    if (loaded.status == AccountStore::LoadStatus::WrongType) {
        showApplicationError(this, QString::fromStdString(AccountIdWrongTypeText()));
        return false;
    }
    m_editAccount->setText(loaded.accountId);
    return true;
}

bool TMForm::SaveAccountId()
{
    if (m_store.save(m_editAccount->text()))
        return true;
    if (m_storeFailurePending)
        return false;
    // Stores happen in the middle of a focus change; a modal box opened there would swallow the
    // mouse release of the button being clicked. The click itself is held back until the box is
    // closed, so that the error comes first and nothing goes on as if the number had been stored.
    m_storeFailurePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            showApplicationError(this, QString::fromStdString(AccountIdStoreFailedText()));
            m_storeFailurePending = false;
        },
        Qt::QueuedConnection);
    return false;
}

void TMForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownBefore)
        return;
    m_shownBefore = true;
    // Runs once the window is on screen, so that a message box of a command-line conversion
    // appears over it.
    QMetaObject::invokeMethod(this, &TMForm::FormShow, Qt::QueuedConnection);
}

bool TMForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editAccount && event->type() == QEvent::FocusOut &&
        focusMovedToAnotherControl(static_cast<QFocusEvent*>(event)->reason()))
        EditAccountExit();
    return QWidget::eventFilter(watched, event);
}

// Losing the focus because the window was deactivated or closed, or because a message box or a
// menu took it, is no move to another control. Qt names the new focus widget before it tells the
// old one, so the destination can be checked as well.
bool TMForm::focusMovedToAnotherControl(Qt::FocusReason reason) const
{
    FocusTarget target = FocusTarget::Elsewhere;
    switch (reason) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        break;
    default: {
        const QWidget* next = QApplication::focusWidget();
        if (next && next != m_editAccount && next->window() == this)
            target = FocusTarget::AnotherControl;
        break;
    }
    }
    return StoresAccountIdOnFocusLoss(target);
}

void TMForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedLocalFiles(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TMForm::dropEvent(QDropEvent* event)
{
    const std::vector<std::filesystem::path> files = droppedLocalFiles(event->mimeData());
    if (files.empty())
        return;
    event->acceptProposedAction();
    // The next open dialog starts where this file came from (the first, of several), in this run and
    // the next. Its folder is not looked at here: the window's thread never waits on a folder (a share
    // that stopped answering).
    m_store.saveLastCsvFolder(files.front().parent_path());
    // Converted after the drop has been answered, so that a message box does not hold up the
    // application the file came from. The focus may still be in the account box, so the number is
    // stored first, as a click on Convert would have stored it.
    QMetaObject::invokeMethod(
        this,
        [this, files] {
            if (SaveAccountId())
                ConvertFiles(files);
        },
        Qt::QueuedConnection);
}

void TMForm::ButtonConvertClick()
{
    if (storeFailureShowing())
        return;
    const std::filesystem::path file = m_picker.chooseCsvFile(this);
    if (!file.empty())
        ConvertFile(file);
}

void TMForm::EditAccountExit()
{
    SaveAccountId();
}

void TMForm::ButtonQuitClick()
{
    if (storeFailureShowing())
        return;
    emit quitRequested();
}

// A command-line conversion runs only after the stored account number was loaded, and the program
// ends after it whether it succeeded or not.
void TMForm::FormShow()
{
    if (!LoadAccountId())
        return;
    const std::filesystem::path file = CommandLineFile(m_arguments);
    if (file.empty())
        return;
    ConvertFile(file);
    emit quitRequested();
}

void TMForm::ButtonHelpClick()
{
    if (storeFailureShowing())
        return;
    const HelpFiles help = findHelpFiles(QCoreApplication::applicationDirPath());
    m_host.openWithAssociatedApp(toFsPath(helpFileToOpen(help, desktopHasApplicationFor)));
}
