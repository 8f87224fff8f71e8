/*
 * Runs the sending of the Outbox in a modal dialog, with the work on a worker thread. OnInitDialog
 * logs in first, through a hook or the login dialog. It then creates a window target that routes
 * the client's reports to OnProgressMessage, makes that target the client's status window, and
 * starts the worker: the Outbox send, then a credit request. The reports set the status text, the
 * bar range and position, and the end state. The worker's Finished signal returns the status
 * window, refreshes the views and closes the dialog. The free functions wrap this dialog for a
 * plain send, for the prompt on exit and for moving drafts into the Outbox.
 */
#include "ui/dialogs/ProgressDlg.h"

#include "core/db/MessageDb.h"
#include "core/gateway/WorkerResult.h"
#include "core/gateway/Workers.h"
#include "ui/base/LangText.h"
#include "ui/base/WindowTarget.h"
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/lists/FolderPane.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>


namespace {

QString Text(const AppObjects& app, const char* key)
{
    return LangText(*app.language, key);
}

} // namespace

CProgressDlg::CProgressDlg(const AppObjects& app, SendHooks hooks, QWidget* parent)
    : CDialogA(parent), app_(app), hooks_(std::move(hooks)), worker_(*app.gateway), bar_(new QProgressBar(this)),
      status_(new QLabel(this)), cancel_(new QPushButton(this)), credit_(new QLabel(this))
{
    setWindowTitle(Text(app_, "DLG_PROGRESS_TITLE"));
    bar_->setTextVisible(false);
    // A range of 0 to 0 shows a busy bar until the send-started report gives the batch count.
    bar_->setRange(0, 0);
    bar_->setValue(0);
    status_->setMinimumWidth(320);
    status_->setWordWrap(true);
    // Cancel stays disabled until the send starts, and reject() follows this state.
    cancel_->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(credit_, 1);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &CProgressDlg::OnCancelProgress);
    connect(&worker_, &CGatewayWorker::Finished, this, &CProgressDlg::OnWorkerFinished);
}

CProgressDlg::~CProgressDlg()
{
    // A report the worker sends from now on is answered with 0 at once.
    if (target_)
        target_->Detach();
    // The worker is cancelled after the target is detached, so no report reaches this dialog while
    // it is being destroyed.
    worker_.Cancel();
    // This restores the main window as status window if the client still reports to this dialog.
    GiveBackStatusWindow();
}

void CProgressDlg::OnInitDialog()
{
    cancel_->setText(Text(app_, "DLG_PROGRESS_BTN_CANCEL"));
    // A logIn hook, when set, replaces the login dialog.
    const bool loggedIn = hooks_.logIn ? hooks_.logIn() : LogInWithDialog(app_, parentWidget());
    if (!loggedIn) {
        done(QDialog::Rejected);   // the user cancelled the login: nothing starts
        return;
    }
    // The target is created only after a successful login, so a rejected login leaves target_ null
    // and the destructor skips Detach and the hand-back.
    target_ = CWindowTarget::Create(this, [this](const msg::WindowMessage& m) { return OnProgressMessage(m); });
    msg::CTcpIpClient* client = app_.gateway;
    const msg::CMessageDb* db = app_.db;
    client->SetStatusWindow(target_);
    // The worker lambda holds its own shared_ptr, so the target stays alive while the worker runs
    // even if the dialog is gone; IsAttached then reports the detachment.
    std::shared_ptr<CWindowTarget> target = target_;
    started_ = worker_.Start([client, db, target] {
        const int filed = msg::SendOutboxThread(*client, *db);
        // The credit after the send, unless the user cancelled or another
        // exchange holds the client (the dialog would then wait for it).
        if (target->IsAttached() && !client->CancelRequested() && !client->IsBusy())
            client->RequestCredits(target);
        return filed;
    });
}

intptr_t CProgressDlg::OnProgressMessage(const msg::WindowMessage& message)
{
    // Any message other than a worker result is answered with 0.
    if (message.id != msg::WM_WORKERRESULT)
        return 0;
    switch (message.wParam) {
    case msg::WR_STATUS_TEXT:
        ShowStatus(QString::fromStdU16String(message.text));
        return 1;
    case msg::WR_SEND_STARTED:
        cancel_->setEnabled(true);
        // lParam carries the batch count, which makes the bar show real progress from here on.
        batches_ = static_cast<int>(message.lParam);
        bar_->setRange(0, batches_);
        return 1;
    case msg::WR_BATCH_NEXT: {
        // lParam is a zero-based batch index: index 0 of 3 batches shows "1 of 3" and moves the
        // bar to 1.
        const int position = static_cast<int>(message.lParam) + 1;
        bar_->setValue(position);
        ShowStatus(InsertValues(Text(app_, "DLG_PROGRESS_MSG_PREPARING"),
                                {QString::number(position), QString::number(batches_)}));
        // The answer is 0 until Cancel is pressed and 1 after that.
        return cancelled_;
    }
    case msg::WR_DONE:
        OnDone();
        return 1;
    default:
        return 1;
    }
}

void CProgressDlg::ShowStatus(const QString& text)
{
    status_->setText(text);
    // The dialog grows by the height the wrapped text lacks; it never shrinks.
    const int missing = status_->heightForWidth(status_->width()) - status_->height();
    if (missing > 0 && isVisible())
        resize(width(), height() + missing);
}

void CProgressDlg::OnDone()
{
    if (done_)
        return;   // the credit's own report, when there is no main window
    done_ = true;
    cancel_->setEnabled(false);
    // The bar ends full, also for an empty Outbox.
    bar_->setRange(0, std::max(batches_, 1));
    bar_->setValue(bar_->maximum());
    credit_->setText(Text(app_, "DLG_PROGRESS_MSG_UPDATINGCREDIT"));
}

void CProgressDlg::OnWorkerFinished(int filed)
{
    filed_ = filed;
    GiveBackStatusWindow();
    if (hooks_.refreshViews)
        hooks_.refreshViews();
    // After a Cancel the dialog has already ended, so it is not closed a second time.
    if (!IsEnded())
        done(QDialog::Accepted);
}

void CProgressDlg::OnCancelProgress()
{
    // The flag is set before the dialog closes, so every later batch report is answered with 1.
    cancelled_ = 1;
    // Shuts the running exchange down from this thread; the worker sees the
    // client's flag before its next batch, even once this dialog is gone.
    app_.gateway->Cancel();
    done(QDialog::Accepted);
}

void CProgressDlg::reject()
{
    // Escape and the close button do nothing before the send starts and after it is done, when
    // Cancel is disabled.
    if (cancel_->isEnabled())
        OnCancelProgress();
}

void CProgressDlg::GiveBackStatusWindow()
{
    // The hand-back happens only while the client still points at this dialog's target, so a
    // status window set by someone else is kept.
    if (target_ && app_.gateway->StatusWindow() == std::static_pointer_cast<msg::IMessageTarget>(target_))
        app_.gateway->SetStatusWindow(app_.gateway->MainWindow());
}

bool LogInWithDialog(const AppObjects& app, QWidget* parent)
{
    if (app.gateway->IsLoggedIn())
        return true;
    CLoginDlg login(app, parent);
    login.SetCaption(LangText(*app.language, "DLG_LOGIN_TITLE"));
    // An accepted login counts only if the client is then really logged in.
    return login.DoModal() == QDialog::Accepted && app.gateway->IsLoggedIn();
}

int RunOutboxSend(QWidget* parent, const AppObjects& app, const SendHooks& hooks)
{
    CProgressDlg dialog(app, hooks, parent);
    return dialog.DoModal();
}

bool AskToSendOutboxOnExit(QWidget* parent, const AppObjects& app, const SendHooks& hooks, int idleWaitMs)
{
    const int n = app.db->CountTableRows("tblOutbox");
    const QString question = Text(app, "STR_MSG_UNSENT_EXIT");
    // An empty question text turns the prompt off, just as an empty Outbox does. The function
    // returns true only when the send was run.
    if (n <= 0 || question.isEmpty())
        return false;
    if (CMessageBox::Show(parent, InsertValues(question, {QString::number(n)}), CMessageBox::Icon::Question,
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    // A pull may be running: give it the configured time to end.
    QElapsedTimer waited;
    waited.start();
    // A nested event loop in 20 ms steps keeps the windows painting while it waits: with
    // idleWaitMs at 3000, the client's state is checked about 150 times.
    while (app.gateway->IsBusy() && waited.elapsed() < idleWaitMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (app.gateway->IsBusy()) {
        CMessageBox::Show(parent, InsertValues(Text(app, "MSG_OUTBOX_KEPT"), {QString::number(n)}),
                          CMessageBox::Icon::Information);
        return false;
    }
    RunOutboxSend(parent, app, hooks);
    return true;
}

int SendAllDrafts(QWidget* parent, const AppObjects& app, const std::function<void()>& refreshTreeCounters,
                  IFolderPane* pane)
{
    return SendDrafts(parent, app, {}, refreshTreeCounters, pane);
}

int SendDrafts(QWidget* parent, const AppObjects& app, const std::vector<std::int64_t>& ids,
               const std::function<void()>& refreshTreeCounters, IFolderPane* pane)
{
    const int moved = app.db->MoveDraftsToOutbox(ids);
    // A negative count is a failed move: the database error is shown and -1 is returned.
    if (moved < 0) {
        CMessageBox::Show(parent,
                          Text(app, "MSG_DRAFTS_NOT_MOVED") + QStringLiteral("\n") +
                              QString::fromStdU16String(app.db->LastError()),
                          CMessageBox::Icon::Error);
        return -1;
    }
    // Counters refresh only when rows actually moved.
    if (moved > 0 && refreshTreeCounters)
        refreshTreeCounters();
    // Sending starts only when logged in and a pane is given, even if no row moved; otherwise the
    // rows wait in the Outbox.
    if (app.gateway && app.gateway->IsLoggedIn() && pane)
        pane->SendNow();
    return moved;
}
