/*
 * Builds the main window's menus, toolbar, status bar, look commands and clickable logo, then the
 * central view and its document. Every menu item, toolbar button, popup entry and logo click goes
 * through ExecuteCommand by command id. ExecuteCommand refuses what CommandEnabled rejects, sends
 * file commands to the view and the rest to the frame's own handlers, then refreshes the five file
 * commands' enabled states. The toolbar's button list and the window's toolbar arrangement are
 * kept in settings, read at start and written on customisation and on close. Files handed over
 * while a batch runs wait in a list until the view reports the batch finished.
 */
#include "app/MainFrame.h"

#include "app/AboutDlg.h"
#include "app/ApplicationLook.h"
#include "app/CommandIds.h"
#include "app/HelpDocument.h"
#include "app/LockKeyState.h"
#include "app/QuenmarDoc.h"
#include "app/StatusPane.h"
#include "app/ToolbarCustomizeDlg.h"
#include "controls/SplashWnd.h"
#include "html/HelpDocumentLocation.h"
#include "view/QuenmarView.h"
#include "view/ViewSeams.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <utility>

namespace tavrin::app {
namespace {

constexpr unsigned kMbOk = 0x40;
constexpr unsigned kMbYesNo = 0x24;
// The answer ShowMessage gives for Yes; closeEvent lets the window close only on it.
constexpr int kIdYes = 6;

// Cuts image number index out of one strip of 48-pixel squares laid side by side: index 2 is the
// square from x 96 to 143. The strip is loaded once, and a strip that failed to load or a negative
// index gives an empty icon.
QIcon ToolbarImage(int index)
{
    static const QPixmap strip(QStringLiteral(":/toolbar/338.png"));
    if (strip.isNull() || index < 0)
        return {};
    return QIcon(strip.copy(index * 48, 0, 48, 48));
}

} // namespace

namespace {

// The commands a toolbar can carry (those with a button image), in the order of the
// menus, with the names their buttons have for tips and screen readers.
const struct {
    int id;
    const char* tip;
} kToolbarCommands[] = {
    {ID_FILE_SELECT_FILES, "Select File(s)"}, {ID_FILE_REMOVE_FILES, "Remove File(s)"},
    {ID_FILE_REPAIR_FILES, "Repair File(s)"}, {ID_FILE_BROWSE_FOLDER, "Browse folder"},
    {ID_FILE_SAVE_FILES, "Save file(s)"},     {ID_HELP_SOFTWARE_HELP, "Software Help"},
    {ID_APP_ABOUT_TAVRIN, "About"},
};
// Settings keys: one holds the toolbar's command ids as decimal strings, the other the window's
// saved toolbar arrangement.
constexpr const char* kToolbarButtonsKey = "ToolbarButtons";
constexpr const char* kWindowStateKey = "WindowState";
// Bumped when the toolbars change so much that a stored arrangement no longer fits.
constexpr int kWindowStateVersion = 1;

// All seven toolbar commands in table order: the toolbar before any customisation, and the list
// each stored id is checked against.
QList<int> DefaultToolbarButtons()
{
    QList<int> ids;
    for (const auto& command : kToolbarCommands)
        ids << command.id;
    return ids;
}

} // namespace

CMainFrame::CMainFrame(Options options, QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    setWindowIcon(QIcon(QStringLiteral(":/icon/tavrin-lumiq.png")));
    setMinimumSize(650, 450);

    if (options.showSplash) {
        auto* splash = new controls::CSplashWnd;
        if (splash->Create(this, QString(), 2000, 0x0F)) {
            splash->SetBitmap(QImage(QStringLiteral(":/bitmap/319.png")), 255, 0, 255);
            splash->Show();
        }
    }

    // The message boxes' Help button opens the same document as Software Help.
    SetHelpDocumentLocator([] { return FindHelpDocument(); });

    // Loaded before CreateLookCommands, which checks the action whose id equals look_.
    look_ = LoadApplicationLook();
    ApplyApplicationLook(look_);

    // CreateMenus fills actions_, which CreateToolBar dereferences for every toolbar command, so
    // it must run first.
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateLookCommands();

    // Until the view exists, CommandEnabled reports the file commands as disabled; the enable pass
    // at the end runs after it is made.
    view_ = new view::CQuenmarView(this, this);
    setCentralWidget(view_);
    document_ = new CQuenmarDoc(this);
    connect(view_, &view::CQuenmarView::commandStateChanged, this, &CMainFrame::UpdateCommandStates);
    connect(view_, &view::CQuenmarView::batchFinished, this, &CMainFrame::UpdateCommandStates);
    // std::exchange empties waitingFiles_ before OpenFiles runs, so if a batch is running again
    // the files are queued anew rather than appended to the list being read.
    connect(view_, &view::CQuenmarView::batchFinished, this, [this] {
        if (!waitingFiles_.isEmpty())
            OpenFiles(std::exchange(waitingFiles_, {}));
    });

    CreateLogo();
    UpdateCommandStates();
    // Where the user left the toolbar (docked on another side, floating, hidden).
    restoreState(OpenSettings()->value(QString::fromUtf8(kWindowStateKey)).toByteArray(), kWindowStateVersion);
}

// closeEvent also finishes the worker; this call covers a frame destroyed without an accepted
// close.
CMainFrame::~CMainFrame()
{
    // The view's worker reports to widgets of this window; let it end first.
    if (view_)
        view_->FinishWorker();
}

// The id is kept in the action's data, which ToolbarButtons reads back. A negative toolbarImage
// leaves the action without an icon. Adding the same id twice replaces its entry in actions_.
QAction* CMainFrame::AddCommand(int id, const QString& text, int toolbarImage)
{
    auto* action = new QAction(text, this);
    action->setData(id);
    if (toolbarImage >= 0)
        action->setIcon(ToolbarImage(toolbarImage));
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    actions_.insert(id, action);
    return action;
}

void CMainFrame::CreateMenus()
{
    // The accelerator texts after the tab are what the menu shows; the keys themselves
    // belong to the document, which sends Ctrl+N and Ctrl+O to Select files and Ctrl+S
    // to Save, so the texts stand at those commands. Each entry has a mnemonic of its own.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(AddCommand(ID_FILE_SELECT_FILES, QStringLiteral("&Select File(s)\tCtrl+N"), 0));
    file->addSeparator();
    file->addAction(AddCommand(ID_FILE_REMOVE_FILES, QStringLiteral("&Remove File(s)"), 1));
    file->addAction(AddCommand(ID_FILE_REPAIR_FILES, QStringLiteral("Re&pair File(s)"), 2));
    file->addSeparator();
    file->addAction(AddCommand(ID_FILE_BROWSE_FOLDER, QStringLiteral("Browse folder"), 3));
    file->addAction(AddCommand(ID_FILE_SAVE_FILES, QStringLiteral("Save file(s)\tCtrl+S"), 4));
    file->addSeparator();
    file->addAction(AddCommand(ID_APP_EXIT, QStringLiteral("E&xit")));
    // The file commands' enabled states are recomputed each time this menu opens.
    connect(file, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    // Image numbers follow the strip's order, not the menu's: About takes 6 and Software Help
    // takes 5, while Exit and Visit Software WebPage have no image.
    help->addAction(AddCommand(ID_APP_ABOUT_TAVRIN, QStringLiteral("&About Tavrin Lumiq"), 6));
    help->addSeparator();
    help->addAction(AddCommand(ID_HELP_SOFTWARE_HELP, QStringLiteral("Software Help"), 5));
    help->addAction(AddCommand(ID_HELP_VISIT_WEBPAGE, QStringLiteral("Visit Software WebPage")));
}

void CMainFrame::CreateToolBar()
{
    toolBar_ = addToolBar(QStringLiteral("Standard"));
    // saveState and restoreState identify the toolbar by this object name; without it the stored
    // arrangement could not be matched to it.
    toolBar_->setObjectName(QStringLiteral("Standard"));
    toolBar_->setIconSize(QSize(48, 48));
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Dockable on every side of the window and able to float, by its handle; its menu
    // (a right click on it or on the menu bar) shows and hides it and customises it.
    toolBar_->setMovable(true);
    toolBar_->setFloatable(true);
    // Buttons packed as tightly as the classic toolbar's, so the seven buttons and the
    // handle stay clear of the logo at the window's minimum width.
    if (toolBar_->layout())
        toolBar_->layout()->setSpacing(0);
    toolBar_->setStyleSheet(QStringLiteral("QToolButton { padding: 1px; margin: 0px; }"));
    // actions_.value is dereferenced unchecked, so each toolbar command must already have its
    // action from CreateMenus.
    for (const auto& command : kToolbarCommands)
        actions_.value(command.id)->setToolTip(QString::fromUtf8(command.tip));

    QList<int> buttons = DefaultToolbarButtons();
    const QStringList stored = OpenSettings()->value(QString::fromUtf8(kToolbarButtonsKey)).toStringList();
    // Stored ids keep their stored order, with unknown ids and repeats dropped: {"3","99","3","0"}
    // gives {3, 0}. An absent or empty stored list keeps all seven defaults.
    if (!stored.isEmpty()) {
        buttons.clear();
        for (const QString& id : stored)
            if (DefaultToolbarButtons().contains(id.toInt()) && !buttons.contains(id.toInt()))
                buttons << id.toInt();
    }
    SetToolbarButtons(buttons);
}

// Rebuilds the toolbar from scratch in the given order; ids with no action are skipped.
void CMainFrame::SetToolbarButtons(const QList<int>& ids)
{
    toolBar_->clear();
    for (int id : ids) {
        QAction* action = actions_.value(id);
        if (action == nullptr)
            continue;
        toolBar_->addAction(action);
        // A screen reader says the button's name, not the menu text with its "\tCtrl+N".
        if (QWidget* widget = toolBar_->widgetForAction(action))
            widget->setAccessibleName(action->toolTip());
    }
}

QList<int> CMainFrame::ToolbarButtons() const
{
    QList<int> ids;
    for (QAction* action : toolBar_->actions())
        ids << action->data().toInt();
    return ids;
}

QMenu* CMainFrame::createPopupMenu()
{
    // The base menu lists the toolbars' show and hide toggles. When it returns none, a plain menu
    // is made so that Customize... is still offered.
    QMenu* menu = QMainWindow::createPopupMenu();
    if (menu == nullptr)
        menu = new QMenu(this);
    menu->addSeparator();
    QAction* customize = menu->addAction(QStringLiteral("Customize..."));
    // Goes through ExecuteCommand like any other command; CommandEnabled lets this id through by
    // its default case.
    connect(customize, &QAction::triggered, this, [this] { ExecuteCommand(ID_TOOLBAR_CUSTOMIZE); });
    return menu;
}

void CMainFrame::OnCustomizeToolbar()
{
    QList<ToolbarCustomizeDlg::Command> commands;
    for (const auto& command : kToolbarCommands)
        commands.append({command.id, QString::fromUtf8(command.tip), actions_.value(command.id)->icon()});
    ToolbarCustomizeDlg dialog(commands, ToolbarButtons(), DefaultToolbarButtons(), this);
    // With a hook the dialog is not run; the hook sets its result and list, which is then checked
    // just as exec's return value would be.
    if (customizeHook_)
        customizeHook_(dialog);
    else if (dialog.exec() != QDialog::Accepted)
        return;
    if (customizeHook_ && dialog.result() != QDialog::Accepted)
        return;
    SetToolbarButtons(dialog.ShownCommands());
    QStringList stored;
    // Saved from the toolbar as rebuilt, so ids that SetToolbarButtons skipped are not stored.
    for (int id : ToolbarButtons())
        stored << QString::number(id);
    OpenSettings()->setValue(QString::fromUtf8(kToolbarButtonsKey), stored);
}

void CMainFrame::CreateStatusBar()
{
    statusPane_ = new StatusPane;
    statusPane_->SetText(QString::fromUtf8(kApplicationTitle));
    statusPane_->setObjectName(QStringLiteral("StatusPane0"));
    statusPane_->setMinimumWidth(500);
    // Stretch factor 1 lets the text pane take the width that the permanent lock indicators to its
    // right leave.
    statusBar()->addWidget(statusPane_, 1);
    // The lock indicators show their text while the key is on, as keyboards' own lamps
    // do; where the platform cannot tell, they stay greyed.
    const struct {
        QLabel** pane;
        const char* text;
        const char* name;
    } indicators[] = {
        {&capsPane_, "CAP", "Caps Lock"},
        {&numPane_, "NUM", "Num Lock"},
        {&scrollPane_, "SCRL", "Scroll Lock"},
    };
    for (const auto& indicator : indicators) {
        auto* pane = new QLabel(QString::fromUtf8(indicator.text));
        pane->setObjectName(QString::fromUtf8(indicator.text) + QStringLiteral("Indicator"));
        pane->setAccessibleName(QString::fromUtf8(indicator.name));
        pane->setAlignment(Qt::AlignCenter);
        pane->setMinimumWidth(40);
        statusBar()->addPermanentWidget(pane);
        *indicator.pane = pane;
    }
    // Lock keys are polled every 250 ms, and read once right away so the indicators are correct
    // before the first tick.
    auto* lockKeyTimer = new QTimer(this);
    connect(lockKeyTimer, &QTimer::timeout, this, [this] { ShowLockKeys(ReadLockKeyState()); });
    lockKeyTimer->start(250);
    ShowLockKeys(ReadLockKeyState());
}

// Example: with the state known and only Caps Lock on, CAP reads "CAP" and is described as on,
// while NUM and SCRL are blank and described as off. With the state unknown, all three show their
// text greyed out and are described as unknown.
void CMainFrame::ShowLockKeys(const LockKeyState& state)
{
    const struct {
        QLabel* pane;
        bool on;
        const char* text;
    } panes[] = {
        {capsPane_, state.capsLock, "CAP"},
        {numPane_, state.numLock, "NUM"},
        {scrollPane_, state.scrollLock, "SCRL"},
    };
    for (const auto& pane : panes) {
        pane.pane->setEnabled(state.known);
        const QString text = !state.known || pane.on ? QString::fromUtf8(pane.text) : QString();
        // Set only on a change, so the 250 ms poll does not redo an unchanged label.
        if (pane.pane->text() != text)
            pane.pane->setText(text);
        pane.pane->setAccessibleDescription(!state.known ? QStringLiteral("unknown")
                                            : pane.on    ? QStringLiteral("on")
                                                         : QStringLiteral("off"));
    }
}

void CMainFrame::CreateLogo()
{
    // A plain child of the window outside any layout, placed by hand in PlaceLogo; the event
    // filter turns hovering over it and clicking on it into status text and a command.
    logo_ = new QLabel(this);
    logo_->setObjectName(QStringLiteral("Logo"));
    logo_->setAccessibleName(QString::fromUtf8(kApplicationTitle));
    logo_->setPixmap(QPixmap(QStringLiteral(":/bitmap/330.png")));
    logo_->setAlignment(Qt::AlignCenter);
    logo_->setCursor(Qt::PointingHandCursor);
    logo_->setAttribute(Qt::WA_TranslucentBackground);
    logo_->installEventFilter(this);
    PlaceLogo();
}

void CMainFrame::CreateLookCommands()
{
    // The looks are frame commands without a menu of their own; the stored value picks
    // one at start.
    looks_ = new QActionGroup(this);
    // Exclusive, so checking one look unchecks the previous one; the ids run from kFirstLook to
    // kLastLook inclusive.
    looks_->setExclusive(true);
    for (int id = kFirstLook; id <= kLastLook; ++id) {
        QAction* action = AddCommand(id, QString::fromUtf8(DescribeLook(id).name));
        action->setCheckable(true);
        action->setChecked(id == look_);
        looks_->addAction(action);
    }
}

void CMainFrame::PlaceLogo()
{
    if (logo_) {
        // Kept 5 pixels from the right edge and 28 pixels down; at the 650-pixel minimum width it
        // spans x 400 to 645. raise keeps it above the toolbar and the view it overlaps.
        logo_->setGeometry(width() - 250, 28, 245, 50);
        logo_->raise();
    }
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The logo is not in a layout, so each resize must move it.
    PlaceLogo();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Hovering puts the application title in the status pane, and releasing a mouse button opens
    // kMakerWebSite through ID_LOGO. The event still goes on to the base filter.
    if (watched == logo_) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove)
            ShowStatusText(QString::fromUtf8(kApplicationTitle));
        else if (event->type() == QEvent::MouseButtonRelease)
            ExecuteCommand(ID_LOGO);
    }
    return QMainWindow::eventFilter(watched, event);
}

QString CMainFrame::StatusText() const
{
    return statusPane_->Text();
}

void CMainFrame::ShowStatusText(const QString& text)
{
    statusPane_->SetText(text);
}

bool CMainFrame::CommandEnabled(int id) const
{
    // Remove shares Repair's state and Browse folder shares Save's, and without a view all five
    // are off. Every other id, the looks and Customize included, counts as enabled.
    switch (id) {
    case ID_FILE_SELECT_FILES: return view_ && view_->SelectEnabled();
    case ID_FILE_REMOVE_FILES:
    case ID_FILE_REPAIR_FILES: return view_ && view_->RepairEnabled();
    case ID_FILE_BROWSE_FOLDER:
    case ID_FILE_SAVE_FILES: return view_ && view_->SaveEnabled();
    default: return true;
    }
}

void CMainFrame::UpdateCommandStates()
{
    // Only these five ids ever have their enabled state changed here.
    for (int id : {ID_FILE_SELECT_FILES, ID_FILE_REMOVE_FILES, ID_FILE_REPAIR_FILES, ID_FILE_BROWSE_FOLDER,
                   ID_FILE_SAVE_FILES}) {
        if (QAction* action = actions_.value(id))
            action->setEnabled(CommandEnabled(id));
    }
}

void CMainFrame::ExecuteCommand(int id)
{
    if (!CommandEnabled(id))
        return;
    // Looks are a range of ids rather than single cases, so they are handled before the switch.
    if (id >= kFirstLook && id <= kLastLook) {
        OnLook(id);
        return;
    }
    switch (id) {
    case ID_FILE_SELECT_FILES:
        if (view_)
            view_->OnSelectFiles();
        break;
    case ID_FILE_REMOVE_FILES:
        if (view_)
            view_->OnRemoveFiles();
        break;
    case ID_FILE_REPAIR_FILES:
        if (view_)
            view_->OnRepairFiles();
        break;
    case ID_FILE_BROWSE_FOLDER:
        if (view_)
            view_->OnBrowseFolder();
        break;
    case ID_FILE_SAVE_FILES:
        if (view_)
            view_->OnSaveFiles();
        break;
    // close only asks to close; closeEvent may still refuse.
    case ID_APP_EXIT: close(); break;
    case ID_APP_ABOUT_TAVRIN:
    case ID_APP_ABOUT: OnAbout(); break;
    case ID_HELP_SOFTWARE_HELP: OnHelp(); break;
    case ID_HELP_VISIT_WEBPAGE: OnVisitWebPage(); break;
    case ID_TOOLBAR_CUSTOMIZE: OnCustomizeToolbar(); break;
    case ID_LOGO: OpenInDefaultProgram(QString::fromUtf8(kMakerWebSite)); break;
    default: break;
    }
    UpdateCommandStates();
}

void CMainFrame::OnLook(int id)
{
    look_ = id;
    ApplyApplicationLook(id);
    SaveApplicationLook(id);
    // Checked here as well, since a look can come through ExecuteCommand without its action being
    // triggered.
    if (QAction* action = actions_.value(id))
        action->setChecked(true);
    update();
}

void CMainFrame::OnHelp()
{
    const QString help = FindHelpDocument();
    // An empty path means FindHelpDocument found no help document.
    if (help.isEmpty()) {
        view::ShowMessage(nullptr, QStringLiteral("Tavrin Lumiq help file not found, please re-install the software. "),
                          kMbOk);
        return;
    }
    OpenInDefaultProgram(help);
}

void CMainFrame::OnVisitWebPage()
{
    // The wait cursor lasts only while the open request is made.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenInDefaultProgram(QString::fromUtf8(kProductWebPage));
    QApplication::restoreOverrideCursor();
}

void CMainFrame::OnAbout()
{
    CAboutDlg dialog(this);
    dialog.exec();
}

void CMainFrame::OpenFiles(const QStringList& files)
{
    if (!view_)
        return;
    if (!files.isEmpty()) {
        // Files go straight to the view's list only when no batch is running; otherwise they wait
        // in waitingFiles_ for batchFinished.
        if (view_->BatchRunning()) {
            waitingFiles_ << files;
        } else {
            view_->AddHandedFiles(files);
            UpdateCommandStates();
        }
    }
    // Also runs for an empty list, so a second start without files just brings this window
    // forward.
    if (isMinimized())
        showMaximized();
    raise();
    activateWindow();
}

void CMainFrame::CloseFromView()
{
    close();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A minimized window is brought back first so the message boxes below appear over it.
    if (isMinimized())
        showMaximized();
    // Only the value 1 blocks closing.
    if (running_.load() == 1) {
        view::ShowMessage(nullptr, QStringLiteral("Please stop the running process before closing the application."),
                          kMbOk);
        event->ignore();
        return;
    }
    if (view::ShowMessage(nullptr, QStringLiteral("Do you really want to exit the application?"), kMbYesNo) != kIdYes) {
        event->ignore();
        return;
    }
    if (view_) {
        // The worker is finished before the workspace is cleared.
        view_->FinishWorker();
        view_->ClearWorkspaceOnClose();
    }
    // Saved only when the close is accepted, under the same version that restoreState checks at
    // start.
    OpenSettings()->setValue(QString::fromUtf8(kWindowStateKey), saveState(kWindowStateVersion));
    event->accept();
}

} // namespace tavrin::app
