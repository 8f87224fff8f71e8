#pragma once
// The modal window behind every immediate send: makes sure the user is logged
// in, sends the Outbox on a worker thread it owns (SendOutboxThread), shows the
// batches as they go, lets the user cancel, and when the send has ended reads
// the credit, lets the frame refresh its views and closes itself.
//
// The dialog is the gateway client's status window while it runs; the window
// that was before gets it back when the dialog goes. Cancel stops the running
// exchange through the client (which also keeps the worker from starting
// another batch) and closes the dialog at once; the dialog waits for its worker
// (handling events) only when it is destroyed, and the views are refreshed then
// for what the cancelled send filed.

#include "ui/base/AppObjects.h"
#include "ui/base/GatewayWorker.h"
#include "ui/dialogs/DialogA.h"

#include "core/gateway/TcpIpClient.h"
#include "core/target/MessageTarget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CWindowTarget;
class IFolderPane;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// What a send asks of the frame: the login (true when logged in afterwards)
// and the refresh of the tree counters and the list once the send has ended.
struct SendHooks {
    std::function<bool()> logIn;
    std::function<void()> refreshViews;
};

class CProgressDlg : public CDialogA {
    Q_OBJECT
public:
    CProgressDlg(const AppObjects& app, SendHooks hooks, QWidget* parent = nullptr);
    ~CProgressDlg() override;

    QProgressBar* Bar() const { return bar_; }
    QLabel* StatusLine() const { return status_; }
    QLabel* CreditLine() const { return credit_; }
    QPushButton* CancelButton() const { return cancel_; }
    int Batches() const { return batches_; }
    bool WorkerStarted() const { return started_; }
    // Messages filed in Sent Items by this dialog's send (valid once it ended).
    int Filed() const { return filed_; }

    // The handler of the worker's reports; its answer goes back to the worker.
    intptr_t OnProgressMessage(const msg::WindowMessage& message);
    void OnCancelProgress();

protected:
    void OnInitDialog() override;
    void reject() override;

private:
    void OnDone();
    // A text longer than the line wraps, and the window grows to show it whole.
    void ShowStatus(const QString& text);
    void OnWorkerFinished(int filed);
    void GiveBackStatusWindow();

    AppObjects app_;
    SendHooks hooks_;
    std::shared_ptr<CWindowTarget> target_;
    CGatewayWorker worker_;
    bool started_ = false;
    int filed_ = 0;
    int cancelled_ = 0;
    int batches_ = 0;
    bool done_ = false;

    QProgressBar* bar_;
    QLabel* status_;
    QPushButton* cancel_;
    QLabel* credit_;
};

// Logs in through the login dialog unless the gateway client has a user
// already: true when logged in afterwards.
bool LogInWithDialog(const AppObjects& app, QWidget* parent);

// Sends the Outbox with the progress dialog; the dialog's result.
int RunOutboxSend(QWidget* parent, const AppObjects& app, const SendHooks& hooks);

// The question at the end of the program (Remove on the tray icon): with
// messages in the Outbox and the question's text set, asks whether to send
// them. Yes waits up to `idleWait` for a running exchange (a pull) to end, then
// sends; when the client stays busy, says that the messages stay in the
// Outbox. True when a send ran.
bool AskToSendOutboxOnExit(QWidget* parent, const AppObjects& app, const SendHooks& hooks, int idleWaitMs);

// The tree's Send All on Drafts: every draft moves to the Outbox (a failure
// is shown and moves nothing); when drafts moved the tree counters refresh,
// and when the user is logged in the pane sends the Outbox. The number moved,
// -1 on failure.
int SendAllDrafts(QWidget* parent, const AppObjects& app, const std::function<void()>& refreshTreeCounters,
                  IFolderPane* pane);
// The same for the drafts with these pkids (none given: every draft).
int SendDrafts(QWidget* parent, const AppObjects& app, const std::vector<std::int64_t>& ids,
               const std::function<void()>& refreshTreeCounters, IFolderPane* pane);
