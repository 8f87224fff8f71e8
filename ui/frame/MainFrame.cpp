/*
 * Builds and runs the main window: a menu, a toolbar whose buttons re-trigger the matching menu
 * actions, a status bar with balance and lock-key panes, and a splitter holding the folder tree
 * beside a folder pane. While logged in, a timer starts background pulls of delivery reports and
 * the inbox. Those threads, and the filing of kept pulls and results, report back through the
 * window target as worker-result messages, which OnWindowMessage routes to status text, tray
 * balloons and list refreshes. Construction order matters: the menu exists before the toolbar
 * looks up its items, and the status bar exists before the panes use it. Closing either hides the
 * window to the tray, or shuts down the service, waits out every pull and emits Closed.
 */
#include "ui/frame/MainFrame.h"

#include "core/db/MessageDb.h"
#include "core/gateway/PollFiling.h"
#include "core/gateway/TcpIpClient.h"
#include "core/gateway/WorkerResult.h"
#include "core/gateway/Workers.h"
#include "core/query/FolderKind.h"
#include "core/settings/AppSettings.h"
#include "ui/base/AppInfo.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/base/WebAddress.h"
#include "ui/base/WindowTarget.h"
#include "ui/base/BitmapMask.h"
#include "ui/controls/ImageStrip.h"
#include "ui/controls/SplitterWndFix.h"
#include "ui/controls/StatusBarEx.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/ContactDlg.h"
#include "ui/dialogs/ImportFile.h"
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/NewMsgDlg.h"
#include "ui/dialogs/OptionsDlg.h"
#include "ui/dialogs/TemplateDlg.h"
#include "ui/frame/LockKeyReader.h"
#include "ui/frame/MenuLogo.h"
#include "ui/frame/TrayIcon.h"
#include "ui/views/BlankPane.h"
#include "ui/views/DlgView.h"
#include "ui/views/FolderCommands.h"
#include "ui/dialogs/ProgressDlg.h"
#include "ui/views/TreeViewEx.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Pixel widths: the tree's least width, its starting width, and the folder pane's starting width
// before FitPaneToCaptions widens it.
constexpr int kTreeMinimum = 162;
constexpr int kTreeWidth = 180;
constexpr int kPaneWidth = 460;
// Added to the text advance of the widest caption to give the width of every toolbar button.
constexpr int kToolButtonMargin = 14;

// The toolbar: command, language key of its text, image of the strip; a
// command of 0 is a separator.
struct ToolButton {
    int command;
    const char* key;
    int image;
};
// Entries are listed in toolbar order. Each image indexes toolImages_, and an index past the
// strip's size leaves that button without an icon. The first entry's image is swapped by
// UpdateGoOnline as the login state changes.
constexpr ToolButton kToolButtons[] = {
    {CMainFrame::kGoOnlineCommand, "ID_GO_ONOFF_LINE", CMainFrame::kOnlineImage},
    {CMainFrame::kSendReceiveCommand, "ID_SENDRECEIVE", 1},
    {0, nullptr, 0},
    {CMainFrame::kNewMessageCommand, "ID_NEW_MESSAGE", 2},
    {CMainFrame::kNewContactCommand, "ID_NEW_CONTACT", 3},
    {CMainFrame::kNewGroupCommand, "ID_NEW_GROUP", 4},
    {CMainFrame::kNewTemplateCommand, "ID_NEW_TEMPLATE", 5},
    {0, nullptr, 0},
    {CMainFrame::kImportContactsCommand, "ID_IMPORTCONTACTS", 6},
};

// The edit keys of every field, and the field's slot each one runs.
struct EditKey {
    QKeySequence::StandardKey standard;
    QKeyCombination keys;
    const char* slot;
};
// InstallEditKeys skips an entry whose sequence the platform already binds to that standard key.
// For example, where Copy already includes Ctrl+C, only Ctrl+Insert gets a shortcut.
const EditKey kEditKeys[] = {
    {QKeySequence::Copy, Qt::CTRL | Qt::Key_C, "copy"},
    {QKeySequence::Copy, Qt::CTRL | Qt::Key_Insert, "copy"},
    {QKeySequence::Cut, Qt::CTRL | Qt::Key_X, "cut"},
    {QKeySequence::Cut, Qt::SHIFT | Qt::Key_Delete, "cut"},
    {QKeySequence::Paste, Qt::CTRL | Qt::Key_V, "paste"},
    {QKeySequence::Paste, Qt::SHIFT | Qt::Key_Insert, "paste"},
    {QKeySequence::Undo, Qt::CTRL | Qt::Key_Z, "undo"},
    {QKeySequence::Undo, Qt::ALT | Qt::Key_Backspace, "undo"},
};

} // namespace

QIcon AppIcon()
{
    BitmapMask icon;
    icon.image = QImage(QStringLiteral(":/builtin/app_icon.bmp"));
    icon.CreateMask();
    return QIcon(icon.Transparent());
}

CMainFrame::CMainFrame(const AppObjects& app, QWidget* parent)
    : QMainWindow(parent), app_(app), service_(app_, this)
{
    setObjectName(QStringLiteral("SMS-MESSENGER"));
    // Pull threads receive copies of target_ and post their results to it; the callback hands each
    // message to OnWindowMessage.
    target_ = CWindowTarget::Create(this, [this](const msg::WindowMessage& m) {
        return OnWindowMessage(m);
    });
    setWindowIcon(AppIcon());
    setMinimumSize(640, 480);
    resize(800, 600);
    // An empty user name gives a title of just the application name and version.
    UpdateTitle(QString());
    toolImages_ = LoadImageStrip(QStringLiteral(":/builtin/toolbar.bmp"));
    // BuildMenu must run before BuildToolBar, which connects each button to the menu action of the
    // same command and reads the Toolbar item.
    BuildMenu();
    BuildToolBar();

    // The status bar is created before UpdateBalancePane and BuildPanes, both of which dereference
    // statusBar_.
    statusBar_ = new CStatusBarEx(this);
    setStatusBar(statusBar_);
    statusBar_->SetLockTexts({Text("ID_INDICATOR_CAPS"), Text("ID_INDICATOR_NUM"), Text("ID_INDICATOR_SCRL")});
    lockKeys_ = new CLockKeyReader(this);
    connect(lockKeys_, &CLockKeyReader::Changed, this,
            [this](LockKeys keys) { statusBar_->ShowLockKeys(keys.caps, keys.num, keys.scroll); });
    UpdateBalancePane();
    BuildPanes();
    InstallEditKeys();

    if (app_.db) {
        msg::CTcpIpClient* gateway = app_.gateway;
        // filing_ exists only with a store. The note writer captures the gateway pointer and skips
        // the note when there is none.
        filing_ = std::make_unique<msg::CPollFiling>(*app_.db, [gateway](const std::string& line) {
            if (gateway)
                gateway->WriteNote(line);
        });
        // What an earlier run pulled but could not store is filed now, not
        // only at the first pull (which needs a login).
        if (msg::CPollFiling* filing = filing_.get(); filing->HasKept())
            keptPulls_.Start([target = target_, filing] { msg::FileKeptPullsThread(target, *filing); });
    }
    // Results kept by an earlier run are filed in the background as well; this needs both a
    // language and a store.
    if (app_.db && app_.language)
        keptResults_.Start([language = app_.language, db = app_.db, target = target_] {
            msg::FileKeptResultsThread(*language, *db, target);
        });
    // The timer ticks for the whole life of the window, but OnTimer does nothing while logged out.
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(kPollMs);
    connect(pollTimer_, &QTimer::timeout, this, &CMainFrame::OnTimer);
    pollTimer_->start();

    tray_ = new CTrayIcon(this);
    connect(tray_, &CTrayIcon::OpenRequested, this, &CMainFrame::OnTrayOpen);
    connect(tray_, &CTrayIcon::RemoveRequested, this, &CMainFrame::OnTrayRemove);
    tray_->SetTip(QString::fromUtf8(kAppTitle));
    tray_->SetIcon(AppIcon());

    // The gateway also posts to this window through target_.
    if (app_.gateway)
        app_.gateway->SetMainWindow(target_);
    UpdateGoOnline();
    UpdateForgetMe();
    ConnectService();
}

CMainFrame::~CMainFrame()
{
    // Same steps as an accepted close, in the same order; they also run when the window is
    // destroyed without one.
    service_.Shutdown();
    StopPolling();
    // The gateway's window is cleared only while it still points at this window's target.
    if (app_.gateway && app_.gateway->MainWindow() == target_)
        app_.gateway->SetMainWindow(nullptr);
}

QString CMainFrame::Text(const char* key) const
{
    // Without a language, every caption fetched through Text is empty.
    return app_.language ? LangText(*app_.language, key) : QString();
}

QAction* CMainFrame::AddMenuCommand(QMenu* menu, const char* caption, int id)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    SetCommandId(action, id);
    // menuCommands_ maps each command id to its menu action, which MenuCommand and the toolbar
    // look up later.
    menuCommands_[id] = action;
    return action;
}

QAction* CMainFrame::MenuCommand(int id) const
{
    const auto it = menuCommands_.find(id);
    return it == menuCommands_.end() ? nullptr : it->second;
}

QAction* CMainFrame::ToolCommand(int id) const
{
    const auto it = toolCommands_.find(id);
    return it == toolCommands_.end() ? nullptr : it->second;
}

void CMainFrame::BuildMenu()
{
    fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
    QMenu* newMenu = fileMenu_->addMenu(QStringLiteral("&New"));
    // The tab-separated part only shows the shortcut in the menu; setShortcut is what binds it.
    QAction* message = AddMenuCommand(newMenu, "Message\tCtrl+N", kNewMessageCommand);
    message->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(message, &QAction::triggered, this, &CMainFrame::OnNewMessage);
    connect(AddMenuCommand(newMenu, "Contact", kNewContactCommand), &QAction::triggered, this,
            &CMainFrame::OnNewContact);
    connect(AddMenuCommand(newMenu, "Group", kNewGroupCommand), &QAction::triggered, this,
            &CMainFrame::OnNewGroup);
    connect(AddMenuCommand(newMenu, "Template", kNewTemplateCommand), &QAction::triggered, this,
            &CMainFrame::OnNewTemplate);
    connect(AddMenuCommand(fileMenu_, "Go Online", kGoOnlineCommand), &QAction::triggered, this,
            &CMainFrame::OnGoOnline);
    connect(AddMenuCommand(fileMenu_, "Forget me on this computer", kForgetMeCommand),
            &QAction::triggered, this, &CMainFrame::OnForgetMe);
    connect(AddMenuCommand(fileMenu_, "Payments Centre", kPaymentsCommand), &QAction::triggered, this,
            &CMainFrame::OnPaymentsCentre);
    // Exit goes through closeEvent, so where a tray is available it hides the window instead of
    // ending the program.
    connect(AddMenuCommand(fileMenu_, "Exit", kExitCommand), &QAction::triggered, this,
            &QWidget::close);
    // The login state and the stored settings change elsewhere, so the Go Online caption and the
    // Forget me state are refreshed each time the menu opens.
    connect(fileMenu_, &QMenu::aboutToShow, this, [this] {
        UpdateGoOnline();
        UpdateForgetMe();
    });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    AddMenuCommand(view, "&Toolbar", kToolbarCommand)->setCheckable(true);
    AddMenuCommand(view, "&Status Bar", kStatusBarCommand)->setCheckable(true);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    connect(AddMenuCommand(tools, "Send/Receive", kSendReceiveCommand), &QAction::triggered, this,
            &CMainFrame::OnSendReceive);
    connect(AddMenuCommand(tools, "&Options", kOptionsCommand), &QAction::triggered, this,
            &CMainFrame::OnOptions);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    // Check Updates is listed but stays disabled.
    AddMenuCommand(help, "Check Updates", kCheckUpdatesCommand)->setEnabled(false);
    connect(AddMenuCommand(help, "&About", kAboutCommand), &QAction::triggered, this,
            &CMainFrame::OnAbout);
    // Both steps run over the whole menu bar once every item exists.
    if (app_.language) {
        RemoveUnsetPaymentsCentre(menuBar(), *app_.language);
        TranslateMenu(menuBar(), *app_.language);
    }
    if (app_.menuIcons)
        app_.menuIcons->SetMenuIcons(menuBar());

    logo_ = new CMenuLogo(app_.menuLogo, app_.language, menuBar());
    menuBar()->setCornerWidget(logo_, Qt::TopRightCorner);
}

void CMainFrame::BuildToolBar()
{
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("toolbar"));
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, toolBar_);

    for (const ToolButton& button : kToolButtons) {
        if (button.command == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* action = toolBar_->addAction(Text(button.key));
        SetCommandId(action, button.command);
        // A strip with fewer images than the table expects leaves the button text-only.
        if (button.image < toolImages_.size())
            action->setIcon(toolImages_[button.image]);
        // The fly-by prompt in the status bar; the first button's tip is its
        // caption, which follows the online state.
        action->setStatusTip(Text(button.key));
        if (button.command != kGoOnlineCommand)
            action->setToolTip(Text((std::string(button.key) + "_DESC").c_str()));
        toolCommands_[button.command] = action;
        // The same handler as the menu item of the command.
        if (QAction* item = MenuCommand(button.command))
            connect(action, &QAction::triggered, item, &QAction::trigger);
    }
    // Import Contacts has no menu item for the loop to forward to, so its handler is connected
    // directly.
    connect(ToolCommand(kImportContactsCommand), &QAction::triggered, this,
            &CMainFrame::OnImportContacts);

    // Every button as wide as Import Contacts, the widest caption: its text
    // and a small margin, as a button sized to its caption would be.
    QWidget* import = toolBar_->widgetForAction(ToolCommand(kImportContactsCommand));
    // Example: if the Import Contacts caption measures 86 px, every button gets a fixed width of
    // 100 px and a height of kToolButtonHeight.
    const int width = import->fontMetrics().horizontalAdvance(ToolCommand(kImportContactsCommand)->text()) +
                      kToolButtonMargin;
    for (const auto& [command, action] : toolCommands_)
        toolBar_->widgetForAction(action)->setFixedSize(width, kToolButtonHeight);

    QAction* toolbarItem = MenuCommand(kToolbarCommand);
    // The item is checked before the connections exist, so this first check does not call
    // setVisible.
    toolbarItem->setChecked(true);
    connect(toolbarItem, &QAction::toggled, toolBar_, &QWidget::setVisible);
    // This keeps the item and the toolbar in step both ways. Setting an unchanged checked state
    // emits no toggled signal, so the pair does not loop.
    connect(toolBar_, &QToolBar::visibilityChanged, toolbarItem, &QAction::setChecked);
}

void CMainFrame::BuildPanes()
{
    QAction* statusItem = MenuCommand(kStatusBarCommand);
    statusItem->setChecked(true);
    connect(statusItem, &QAction::toggled, statusBar_, &QWidget::setVisible);

    splitter_ = new CSplitterWndFix(Qt::Horizontal, this);
    // The tree decides once, here, whether it has a Schedule node, based on the service state at
    // creation.
    tree_ = new CTreeViewEx(app_, CServiceControl::HasScheduleNode(service_.QueryServiceState()), splitter_);
    splitter_->addWidget(tree_);
    if (app_.db) {
        view_ = new CDlgView(app_, splitter_);
        CDlgView::Hooks hooks;
        ConnectTreeHooks(hooks, *tree_);
        // The hook is true when the user is already logged in or accepts the login dialog.
        hooks.logIn = [this] { return LogIn() != 0; };
        hooks.importContacts = [this](int group) { return ImportContactsCsv(group); };
        view_->SetHooks(std::move(hooks));
        splitter_->addWidget(view_);
        pane_ = view_;
    } else {
        // Without a store there are no folders to list.
        auto* blank = new CBlankPane(splitter_);
        splitter_->addWidget(blank);
        pane_ = blank;
    }
    // The tree is told which pane shows its folders, so a folder selection drives that pane.
    tree_->SetFolderPane(pane_);
    // Pane 0, the tree, cannot shrink below kTreeMinimum.
    splitter_->SetPaneMinimum(0, kTreeMinimum);
    setCentralWidget(splitter_);

    connect(tree_, &CTreeViewEx::NewContactRequested, this, &CMainFrame::NewContact);
    connect(tree_, &CTreeViewEx::ImportContactsRequested, this, &CMainFrame::ImportContactsCsv);
    connect(tree_, &CTreeViewEx::NewTemplateRequested, this, &CMainFrame::OnNewTemplate);
    connect(tree_, &CTreeViewEx::ExportRequested, this, &CMainFrame::ExportRequested);
    connect(tree_, &CTreeViewEx::NewMessageRequested, this, &CMainFrame::NewMessage);
    connect(tree_, &CTreeViewEx::ToggleScheduleRequested, this, &CMainFrame::OnToggleSchedule);
    connect(this, &CMainFrame::SendReceiveRequested, this, &CMainFrame::SendAndReceive);
    // Export works only while the dialog view is the pane shown. After SetFolderPane swaps in
    // another widget, the request does nothing.
    connect(this, &CMainFrame::ExportRequested, this, [this] {
        if (view_ && pane_ == view_)
            view_->ExportShownFolder();
    });

    // Focus, the Sent Items selection and the group reload come before FitPaneToCaptions, so every
    // caption it measures is already in the tree.
    tree_->setFocus();
    tree_->SelectFolder(msg::FOLDER_SENT_ITEMS);
    tree_->ReloadGroupNodes();
    FitPaneToCaptions();
}

void CMainFrame::FitPaneToCaptions()
{
    // The sizes are the least: in the desktop's font the list's band may need
    // more to show every caption whole, with the counters the store holds now
    // (the first selection read them) and every group's name, and the window
    // grows. A caption that outgrows it later is cut whole, with its tip.
    int paneWidth = kPaneWidth;
    if (view_)
        for (const QString& caption : tree_->FolderCaptions())
            paneWidth = std::max(paneWidth, view_->BandWidthFor(caption));
    // Example: by default the tree gets 180 and the pane 460. If the widest caption needs a 520
    // band, the pane gets 520 and the window is at least 180 plus the handle plus 520 wide.
    splitter_->setSizes({kTreeWidth, paneWidth});
    // The window only widens here; its height is left as is.
    resize(std::max(width(), kTreeWidth + splitter_->handleWidth() + paneWidth), height());
}

void CMainFrame::ConnectService()
{
    // The tree keeps the Schedule node only for a service known at its
    // creation; without the node the service's pictures change nothing.
    connect(&service_, &CServiceControl::ScheduleImageChanged, tree_, [this](int image) {
        // Only the running picture counts as running; any other image clears the flag.
        tree_->SetScheduleRunning(image == CServiceControl::kImageRunning);
    });
    connect(&service_, &CServiceControl::RefreshCountersRequested, tree_, &CTreeViewEx::RefreshTreeCounters);
    // A start or stop on its way greys the command in a menu still open.
    connect(&service_, &CServiceControl::PendingChanged, tree_, &CTreeViewEx::UpdateScheduleCommand);
    // The tree calls this each time it needs the command. The command is disabled while a start or
    // stop is pending or the service's settings dialog is open.
    tree_->SetScheduleCommand([this] {
        CTreeViewEx::ScheduleCommand command;
        command.key = CServiceControl::ToggleCommandKey(service_.QueryServiceState());
        command.enabled = !service_.IsPending() && !service_.SettingsDialog();
        return command;
    });
    service_.RestartPipeServer();
}

void CMainFrame::SetFolderPane(QWidget* widget, IFolderPane* pane)
{
    // Slot 1 is the pane beside the tree. deleteLater keeps the old widget alive until control
    // returns to the event loop.
    QWidget* old = splitter_->replaceWidget(1, widget);
    if (old && old != widget)
        old->deleteLater();
    pane_ = pane;
    tree_->SetFolderPane(pane);
    // The counters are refreshed because the new pane may show a different folder.
    tree_->RefreshTreeCounters();
}

void CMainFrame::InstallEditKeys()
{
    // The fields handle the keys of the platform's own bindings; only the
    // ones missing there are added, for whichever field has the focus.
    for (const EditKey& key : kEditKeys) {
        const QKeySequence sequence(key.keys);
        if (QKeySequence::keyBindings(key.standard).contains(sequence))
            continue;
        auto* shortcut = new QShortcut(sequence, this);
        // indexOfSlot needs the normalised form, such as "copy()". invokeMethod takes the bare
        // name, so the last two characters are dropped.
        const QByteArray slot = QByteArray(key.slot) + "()";
        connect(shortcut, &QShortcut::activated, this, [slot] {
            QWidget* field = QApplication::focusWidget();
            // A focused widget without such a slot, such as a button, ignores the key.
            if (field && field->metaObject()->indexOfSlot(slot.constData()) >= 0)
                QMetaObject::invokeMethod(field, slot.left(slot.size() - 2).constData());
        });
    }
}

void CMainFrame::UpdateTitle(const QString& userName)
{
    QString title = QString::fromUtf8(kAppTitle) + ' ' + QString::fromUtf8(kAppVersion);
    if (!userName.isEmpty())
        title += QStringLiteral(" - ") + userName;
    setWindowTitle(title);
}

void CMainFrame::UpdateBalancePane()
{
    // Without a gateway, the balance pane is blank.
    statusBar_->SetPaneText(app_.gateway ? QString::fromStdU16String(app_.gateway->CreditsText())
                                         : QString());
}

void CMainFrame::ShowTrayBalloon(const QString& text)
{
    tray_->ShowBalloon(text, QString::fromUtf8(kAppTitle));
    // BalloonShown lets listeners see each balloon text as well.
    emit BalloonShown(text);
}

// Returns 1 when logged in, whether already or after an accepted dialog, and 0 without a gateway
// or when the dialog is cancelled. Callers compare the result with 0 or 1.
int CMainFrame::LogIn()
{
    if (!app_.gateway)
        return 0;
    if (app_.gateway->IsLoggedIn())
        return 1;
    CLoginDlg dialog(app_, this);
    dialog.SetCaption(Text("DLG_LOGIN_TITLE"));
    if (dialog.DoModal() != QDialog::Accepted)
        return 0;
    UpdateTitle(dialog.UserName());
    UpdateGoOnline();
    return 1;
}

void CMainFrame::LogOut()
{
    UpdateTitle(QString());
    if (app_.gateway) {
        // The account and the credit text are cleared before the balance pane is redrawn, so the
        // pane empties.
        app_.gateway->ClearAccount();
        app_.gateway->SetCreditsText(std::u16string());
    }
    UpdateBalancePane();
    UpdateGoOnline();
}

void CMainFrame::OnGoOnline()
{
    if (app_.gateway && app_.gateway->IsLoggedIn())
        LogOut();
    else
        LogIn();
}

// Called from showEvent, the File menu, login, logout and WR_DONE, so the caption, tips and icon
// follow the gateway's state.
void CMainFrame::UpdateGoOnline()
{
    const bool online = app_.gateway && app_.gateway->IsLoggedIn();
    const QString text = Text(online ? "STR_GO_OFFLINE" : "STR_GO_ONLINE");
    MenuCommand(kGoOnlineCommand)->setText(text);
    QAction* button = ToolCommand(kGoOnlineCommand);
    button->setText(text);
    button->setToolTip(text);
    button->setStatusTip(text);
    const int image = online ? kOfflineImage : kOnlineImage;
    if (image < toolImages_.size())
        button->setIcon(toolImages_[image]);
}

void CMainFrame::OnForgetMe()
{
    // The settings are read first so the rewrite carries the other fields along with the cleared
    // login.
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    msg::ClearRememberedLogin(record);
    msg::WriteAppSettings(record);
    UpdateForgetMe();
}

void CMainFrame::UpdateForgetMe()
{
    msg::AppSettings record;
    // Enabled only when the settings read succeeds and the stored user name is not empty.
    MenuCommand(kForgetMeCommand)->setEnabled(msg::ReadAppSettings(record) && record.userName[0] != 0);
}

void CMainFrame::OnTimer()
{
    // Ticks keep firing while logged out but start nothing.
    if (!app_.gateway || !app_.gateway->IsLoggedIn())
        return;
    msg::CTcpIpClient* gateway = app_.gateway;
    const msg::TargetPtr target = target_;
    // Whether any sent message waits for its report is looked up by the
    // report pull itself, off this thread; each pull files what it pulled.
    if (const msg::CMessageDb* db = app_.db) {
        msg::CPollFiling* filing = filing_.get();
        reportPull_.Start(
            [gateway, db, target, filing] { msg::PullPendingDeliveryReportsThread(*gateway, *db, target, filing); });
    }
    StartInboxPull();
}

bool CMainFrame::StartInboxPull()
{
    if (!app_.gateway)
        return false;
    msg::CTcpIpClient* gateway = app_.gateway;
    const msg::TargetPtr target = target_;
    msg::CPollFiling* filing = filing_.get();
    // Returns the result of Start; false without a gateway.
    return inboxPull_.Start([gateway, target, filing] { msg::PullInboxThread(*gateway, target, filing); });
}

bool CMainFrame::IsPulling() const
{
    // keptResults_ is left out here; StopPolling waits for it separately.
    return reportPull_.IsRunning() || inboxPull_.IsRunning() || keptPulls_.IsRunning();
}

void CMainFrame::StopPolling()
{
    // The timer stops first so that no new pull starts while the loop waits.
    if (pollTimer_)
        pollTimer_->stop();
    // From here on no report reaches the window; one a pull is already
    // waiting to hand over is answered at once (with 0) below.
    target_->Detach();
    // Each round waits up to 10 ms per thread, about 40 ms in all, before cancelling and
    // delivering queued calls again.
    while (IsPulling() || keptResults_.IsRunning()) {
        // Cancelled again each round: the second pull may only now have
        // begun its exchange.
        if (app_.gateway)
            app_.gateway->Cancel();
        QCoreApplication::sendPostedEvents(target_.get(), QEvent::MetaCall);
        reportPull_.WaitFor(std::chrono::milliseconds(10));
        inboxPull_.WaitFor(std::chrono::milliseconds(10));
        keptPulls_.WaitFor(std::chrono::milliseconds(10));
        keptResults_.WaitFor(std::chrono::milliseconds(10));
    }
    // Once the loop has seen every thread finish, the joins reclaim them.
    reportPull_.Join();
    inboxPull_.Join();
    keptPulls_.Join();
    keptResults_.Join();
}

int CMainFrame::SelectedGroup() const
{
    const int kind = tree_->SelectedKind();
    // -1 means the selection is not a group's member folder, so no group is preset.
    return msg::IsGroupMembersKind(kind) ? msg::GroupOfKind(kind) : -1;
}

void CMainFrame::OnNewGroup()
{
    tree_->NewGroup(true);
}

void CMainFrame::OnSendReceive()
{
    // A running exchange (a send, a pull) is left to finish.
    if (app_.gateway && !app_.gateway->IsBusy())
        emit SendReceiveRequested();
}

void CMainFrame::ShowChangedFolder(int folderKind)
{
    // For the folder already shown, the list is refreshed in place; for any other folder,
    // selecting it loads its list.
    if (tree_->SelectedKind() == folderKind) {
        if (pane_)
            pane_->RefreshList();
    } else {
        tree_->SelectFolder(folderKind);
    }
}

void CMainFrame::SendAndReceive()
{
    sendOutcome_.clear();   // this run's outcome is the one to keep
    if (pane_)
        pane_->SendNow();
    // The inbox pull is started after the send, and its Start result is ignored.
    StartInboxPull();
}

void CMainFrame::RefreshViews()
{
    tree_->RefreshTreeCounters();
}

void CMainFrame::OnNewMessage()
{
    NewMessage(QString());
}

void CMainFrame::NewMessage(const QString& recipientsQuery)
{
    if (!app_.language || !app_.db)
        return;
    CNewMsgDlg dialog(app_, -1, this);
    if (!recipientsQuery.isEmpty())
        dialog.SetPresetContactQuery(recipientsQuery.toStdString());
    // A send while logged in goes out at once, with progress.
    dialog.SetSendNow([this](QWidget* owner) {
        // A send from the composer logs in first if needed, and the views refresh afterwards.
        RunOutboxSend(owner, app_, {[this] { return LogIn() != 0; }, [this] { RefreshViews(); }});
    });
    dialog.SetFoldersChanged([this] { RefreshViews(); });
    if (dialog.DoModal() == QDialog::Accepted) {
        // The message is shown where it went: Sent Items after a Send, else Drafts.
        ShowChangedFolder(dialog.SendFlag() ? msg::FOLDER_SENT_ITEMS : msg::FOLDER_DRAFTS);
        return;
    }
    // A template the composer made stays when the message is dropped.
    tree_->RefreshTreeCounters();
}

void CMainFrame::OnNewContact()
{
    NewContact(SelectedGroup());
}

void CMainFrame::NewContact(int group)
{
    if (!app_.language || !app_.db)
        return;
    CContactDlg dialog(*app_.language, *app_.db, group, 0, this);
    dialog.SetGroupIcons([tree = tree_](int iconId) { return tree->GroupIcon(iconId); });
    if (dialog.DoModal() == QDialog::Accepted)
        ShowChangedFolder(msg::FOLDER_CONTACTS);
}

void CMainFrame::OnNewTemplate()
{
    if (!app_.language || !app_.db)
        return;
    CTemplateDlg dialog(app_, 0, this);
    if (dialog.DoModal() == QDialog::Accepted)
        ShowChangedFolder(msg::FOLDER_TEMPLATES);
}

void CMainFrame::OnImportContacts()
{
    ImportContactsCsv(-1);
}

int CMainFrame::ImportContactsCsv(int group)
{
    // Returns the result as an int for the view's hook and the tree's signal. Without a language
    // or a store it reports Cancelled.
    if (!app_.language || !app_.db)
        return static_cast<int>(ImportFileResult::Cancelled);
    const ImportFileResult result = ::ImportContactsCsv(this, *app_.language, *app_.db, group,
                                                        [this] { tree_->RefreshTreeCounters(); });
    if (result == ImportFileResult::Imported)
        ShowChangedFolder(msg::FOLDER_CONTACTS);
    return static_cast<int>(result);
}

void CMainFrame::OnToggleSchedule()
{
    // The Toggle callback succeeds only when LogIn returns 1.
    service_.Toggle([this] { return LogIn() == 1; });
}

void CMainFrame::OnTrayOpen()
{
    // showNormal brings the window back from hidden or minimized before it is raised and focused.
    showNormal();
    raise();
    activateWindow();
}

void CMainFrame::OnTrayRemove()
{
    // exitFlag_ makes closeEvent accept the close instead of hiding the window.
    exitFlag_ = true;
    close();
}

void CMainFrame::OnOptions()
{
    if (!app_.language)
        return;
    COptionsDlg dialog(*app_.language, app_.gateway, this);
    dialog.DoModal();
}

void CMainFrame::OnPaymentsCentre()
{
    // The payments address comes from the language text, not from code.
    OpenWebAddress(Text("STR_PAYMENT_CENTER"));
}

void CMainFrame::OnAbout()
{
    if (!app_.language)
        return;
    CAboutDlg dialog(*app_.language, app_.mainLogo, this);
    dialog.DoModal();
}

void CMainFrame::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Refreshed on each show, since the login state may have changed while the window was hidden.
    UpdateGoOnline();
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // Without a notification area a hidden window could never be brought
    // back, so closing it ends the program as Remove does.
    if (!exitFlag_ && CTrayIcon::IsAvailable()) {
        e->ignore();
        hide();
        return;
    }
    // Set so that any further close during shutdown is accepted too.
    exitFlag_ = true;
    e->accept();
    // What is left in the Outbox may go first; then the service drops both
    // pipe connections before the pipe server goes.
    if (app_.gateway && app_.language && app_.db)
        AskToSendOutboxOnExit(this, app_, {[this] { return LogIn() != 0; }, [this] { RefreshViews(); }},
                              app_.gateway->Config().idleTimeoutMs);
    // The service is shut down before polling stops, the same order the destructor repeats.
    service_.Shutdown();
    StopPolling();
    tray_->SetIcon(QIcon());
    emit Closed();
}

intptr_t CMainFrame::OnWindowMessage(const msg::WindowMessage& message)
{
    // Returns 1 when the message was handled and 0 otherwise.
    switch (message.id) {
    case msg::WM_WORKERRESULT:
        OnWorkerResult(message);
        return 1;
    case WM_REFRESHVIEWS:
        // Group nodes are reloaded as well as the shown list, since groups may have been added or
        // removed.
        tree_->ReloadGroupNodes();
        if (pane_)
            pane_->RefreshList();
        return 1;
    default:
        return 0;
    }
}

void CMainFrame::ShowUnlessSendOutcome(const QString& text)
{
    // The pull's own steps were shown meanwhile: the outcome comes back.
    statusBar_->showMessage(sendOutcome_.isEmpty() ? text : sendOutcome_);
}

void CMainFrame::OnWorkerResult(const msg::WindowMessage& message)
{
    // wParam picks the kind of result; lParam carries a tag, a count or an outcome, depending on
    // that kind.
    switch (message.wParam) {
    case msg::WR_STATUS_TEXT: {
        const QString text = QString::fromStdU16String(message.text).trimmed();
        // A text tagged as the send outcome is kept. An empty one clears it, marking that a send
        // run has begun.
        if (message.lParam == msg::kSendOutcome)
            sendOutcome_ = text;   // empty: a send run begins
        // Empty text leaves the current status message in place.
        if (!text.isEmpty())
            statusBar_->showMessage(text);
        break;
    }
    case msg::WR_DONE:
        UpdateBalancePane();
        UpdateGoOnline();
        break;
    case msg::WR_DLR_REPLY:
        OnPollFiled(message.lParam, "STR_DR_RECEIVED", "STR_NO_NEW_DR", false);
        break;
    case msg::WR_INBOX_REPLY:
        OnPollFiled(message.lParam, "STR_MSG_RECEIVED", "STR_NO_NEW_MSG", true);
        break;
    case msg::WR_KEPT_FILED:
        // lParam is the number of kept items filed; nothing is refreshed when it is zero.
        if (message.lParam > 0) {
            RefreshViews();
            if (pane_)
                pane_->RefreshList();
        }
        break;
    default:
        break;
    }
}

void CMainFrame::OnPollFiled(intptr_t outcome, const char* received, const char* nothingNew, bool counters)
{
    switch (static_cast<msg::PollFiled>(outcome)) {
    case msg::PollFiled::Filed:
        ShowTrayBalloon(Text(received));
        // Delivery reports pass false, so they refresh the list but not the tree counters.
        if (counters)
            tree_->RefreshTreeCounters();
        if (pane_)
            pane_->RefreshList();
        break;
    case msg::PollFiled::Kept:
    case msg::PollFiled::KeptInMemory:
        // Kept only in memory, it is lost when the program ends first: the
        // user is told so.
        statusBar_->showMessage(InsertValues(Text(static_cast<msg::PollFiled>(outcome) == msg::PollFiled::Kept
                                                      ? "STR_POLL_KEPT"
                                                      : "STR_POLL_KEPT_IN_MEMORY"),
                                             {QString::fromStdU16String(filing_ ? filing_->LastError() : u"")}));
        break;
    case msg::PollFiled::NothingNew:
        // After a send-and-receive run, the send's outcome stays on the status bar instead of the
        // nothing-new text.
        ShowUnlessSendOutcome(Text(nothingNew));
        break;
    }
}
