#pragma once
// The client's only top-level window: menu, toolbar, status bar, the folder
// tree and the folder pane side by side, the notification-area icon and the
// poll for incoming messages and delivery reports. Closing it hides it in the
// notification area; Remove on the tray icon (or closing it on a desktop
// without one) ends the program.
//
// The poll threads belong to the window: at the end it cancels the running
// exchange and joins them, so they never outlive the store and the gateway
// client they use. So does the hold on qx-service: at the end the service is
// told to drop its pipe connections before the pipe server goes.

#include "ui/base/AppObjects.h"
#include "ui/frame/PollWorker.h"
#include "ui/frame/ServiceControl.h"

#include "core/target/MessageTarget.h"

#include <QMainWindow>

#include <map>
#include <memory>

namespace msg {
class CPollFiling;
}

class CBlankPane;
class CLockKeyReader;
class CDlgView;
class CMenuLogo;
class CSplitterWndFix;
class CStatusBarEx;
class CTrayIcon;
class CTreeViewEx;
class CWindowTarget;
class IFolderPane;
class QMenu;
class QTimer;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Commands of the main menu and the toolbar.
    static constexpr int kNewMessageCommand = 32771;
    static constexpr int kNewContactCommand = 32820;
    static constexpr int kNewGroupCommand = 32816;
    static constexpr int kNewTemplateCommand = 32895;
    static constexpr int kGoOnlineCommand = 39000;
    static constexpr int kForgetMeCommand = 39001;
    static constexpr int kPaymentsCommand = 32884;
    static constexpr int kExitCommand = 57665;
    static constexpr int kToolbarCommand = 59392;
    static constexpr int kStatusBarCommand = 59393;
    static constexpr int kSendReceiveCommand = 32790;
    static constexpr int kOptionsCommand = 32776;
    static constexpr int kCheckUpdatesCommand = 39009;
    static constexpr int kAboutCommand = 57664;
    static constexpr int kImportContactsCommand = 32853;

    // Sent by windows that changed groups or contacts: group nodes and list again.
    static constexpr unsigned WM_REFRESHVIEWS = 0x414;
    static constexpr int kPollMs = 60000;
    static constexpr int kToolButtonHeight = 39;
    static constexpr int kOnlineImage = 0;
    static constexpr int kOfflineImage = 9;

    explicit CMainFrame(const AppObjects& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Puts a folder pane on the right (the frame takes the widget); the tree
    // then talks to it and shows the selected folder there.
    void SetFolderPane(QWidget* widget, IFolderPane* pane);
    IFolderPane* FolderPane() const { return pane_; }
    CTreeViewEx* TreeView() const { return tree_; }

    // Title: the application title and version, then " - " and the user name
    // when one is given.
    void UpdateTitle(const QString& userName);
    // Shows the gateway client's credit in the balance pane.
    void UpdateBalancePane();
    void ShowTrayBalloon(const QString& text);

    // 1 when a user is logged in afterwards (at once when one was), else 0.
    int LogIn();
    void LogOut();
    void OnGoOnline();
    // The Go Online command and toolbar button follow the logged-in state.
    void UpdateGoOnline();
    // Empties the remembered user name and password of the settings record.
    void OnForgetMe();
    // Forget me is enabled while a user name is remembered.
    void UpdateForgetMe();

    // One tick of the poll: while logged in, delivery reports when sent items
    // wait for one, then the inbox; a kind whose last pull still runs is
    // left out.
    void OnTimer();
    // An inbox pull for this window (after Send/Receive has sent).
    bool StartInboxPull();
    // Ends the poll for good: cancels a running exchange and joins the threads.
    void StopPolling();
    bool IsPulling() const;

    void OnNewGroup();
    void OnSendReceive();
    // Send/Receive: the Outbox with progress, then the inbox pull.
    void SendAndReceive();
    // The tree's counters, and with them the shown folder's list.
    void RefreshViews();
    void OnNewMessage();
    void OnNewContact();
    void OnNewTemplate();
    void OnImportContacts();
    // The Schedule node's Start/Stop: stops a running service, else logs in
    // when nobody is and starts the schedule.
    void OnToggleSchedule();

    // The composer for a new message; recipientsQuery: a contacts statement
    // whose contacts become the recipients, empty for none. After OK the tree
    // shows Sent Items (a Send) or Drafts (a Save), read again when shown.
    void NewMessage(const QString& recipientsQuery);
    // The contact dialog for a new contact in the group (a pkid, or -1 for none).
    void NewContact(int group);
    // The CSV import of contacts into the group (-1: none): 1 imported,
    // 2 cancelled, 3 the file could not be read.
    int ImportContactsCsv(int group);
    void OnTrayOpen();
    void OnTrayRemove();
    void OnOptions();
    void OnAbout();
    // Opens the payment page of the language texts (web addresses only).
    void OnPaymentsCentre();

    bool ExitFlag() const { return exitFlag_; }
    CTrayIcon& Tray() const { return *tray_; }
    CStatusBarEx* StatusBarEx() const { return statusBar_; }
    CSplitterWndFix* Splitter() const { return splitter_; }
    QToolBar* ToolBar() const { return toolBar_; }
    CMenuLogo* MenuLogo() const { return logo_; }
    QTimer* PollTimer() const { return pollTimer_; }
    QMenu* FileMenu() const { return fileMenu_; }
    // The menu item and the toolbar button of a command (null when none).
    QAction* MenuCommand(int id) const;
    QAction* ToolCommand(int id) const;
    const std::shared_ptr<CWindowTarget>& Target() const { return target_; }
    CServiceControl& Service() { return service_; }

signals:
    // The window has closed for good: the program ends.
    void Closed();
    void BalloonShown(const QString& text);
    // Commands whose dialogs live elsewhere.
    void SendReceiveRequested();
    void ExportRequested(int folderKind);

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildMenu();
    void BuildToolBar();
    void BuildPanes();
    void FitPaneToCaptions();
    void InstallEditKeys();
    QAction* AddMenuCommand(QMenu* menu, const char* caption, int id);
    intptr_t OnWindowMessage(const msg::WindowMessage& message);
    void OnWorkerResult(const msg::WindowMessage& message);
    // A pull's "nothing new", unless the last send ended early: its outcome then.
    void ShowUnlessSendOutcome(const QString& text);
    // A pull's filing has ended (a msg::PollFiled in lParam).
    void OnPollFiled(intptr_t outcome, const char* received, const char* nothingNew, bool counters);
    QString Text(const char* key) const;
    int SelectedGroup() const;
    // After a dialog changed a folder: its list is read again when it is
    // shown, else its node is selected (which shows it).
    void ShowChangedFolder(int folderKind);
    void ConnectService();

    AppObjects app_;
    std::shared_ptr<CWindowTarget> target_;
    // After the target: it ends first, and it is made before the tree, which
    // asks it whether the service is known.
    CServiceControl service_;
    CStatusBarEx* statusBar_ = nullptr;
    // How the last send run ended early (empty when it did not): a pull that
    // finds nothing new leaves it in view.
    QString sendOutcome_;
    CLockKeyReader* lockKeys_ = nullptr;
    CSplitterWndFix* splitter_ = nullptr;
    CTreeViewEx* tree_ = nullptr;
    IFolderPane* pane_ = nullptr;
    CDlgView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    CMenuLogo* logo_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QTimer* pollTimer_ = nullptr;
    CTrayIcon* tray_ = nullptr;
    std::map<int, QAction*> menuCommands_;
    std::map<int, QAction*> toolCommands_;
    QVector<QIcon> toolImages_;
    bool exitFlag_ = false;
    // What the pulls file and keep; made before the pulls, ends after them.
    std::unique_ptr<msg::CPollFiling> filing_;
    CPollWorker reportPull_;
    CPollWorker inboxPull_;
    CPollWorker keptPulls_;   // at start: what an earlier run pulled and kept
    // Files what a send kept beside the store and did not file, as the
    // window opens: a store another program holds waits here, never on the
    // window's thread.
    CPollWorker keptResults_;
};

// The window and tray icon picture.
QIcon AppIcon();
