/*
 * Tests sending the Outbox through the modal progress dialog against a fake gateway. SendWorld
 * joins a logged-in gateway world with a folder pane that only counts calls. Its Send installs a
 * ModalHook, so the dialog that RunOutboxSend opens is handed to a callback instead of waiting for
 * a user. That callback may act on the dialog, then waits for it to end and returns its result.
 * The tests then check requests per gateway path, rows in tblOutbox and tblSentItems, and the hook
 * counters. Some tests run PullInboxThread on a second thread to keep the client busy while the
 * send or the exit question runs.
 */
#include "core/db/MessageDb.h"
#include "core/gateway/TcpIpClient.h"
#include "core/gateway/WorkerResult.h"
#include "core/gateway/Workers.h"
#include "core/lang/LanguageTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "ui/base/LangText.h"
#include "ui/base/WindowTarget.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/Modal.h"
#include "ui/dialogs/ProgressDlg.h"
#include "core/query/FolderKind.h"
#include "ui/views/DlgView.h"
#include "ui/lists/FolderModel.h"
#include "ui/lists/FolderPane.h"

#include "GatewayWorld.h"
#include "ModalSeams.h"
#include "QtTestMain.h"
#include "WaitUntil.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

using uitest::BoxRecorder;
using uitest::ModalHook;
using uitest::WaitUntil;

namespace {

// A logged-in client against the fake gateway, a database and a pane that
// counts what it is asked.
struct SendWorld : uitest::GatewayWorld, IFolderPane {
    // refreshes counts calls to the refresh hook that Hooks hands out, sendNows counts SendNow
    // calls made through this pane, and dialogsRun counts only the dialogs that a modal hook
    // actually ran.
    int refreshes = 0;
    int sendNows = 0;
    int dialogsRun = 0;

    SendWorld() : GatewayWorld(10000)
    {
        // The gateway and the client get the same account, so a send from this client passes the
        // gateway's check; ClearAccount later undoes the client side to act as logged out.
        gateway.SetAccount("user", "pw");
        client->SetAccount("user", "pw");
        client->SetClientAppId("app-1");
    }

    void FillOutbox(int rows)
    {
        // A recursive CTE numbers rows from 1 up to rows, giving each a distinct recipient and one
        // of seven texts. For example, 3 inserts +49171, +49172 and +49173. The seed row 1 is
        // always produced, so at least one row goes in.
        database.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(rows) +
                      ") INSERT INTO tblOutbox(`FROM`, `TO`, MESSAGE, SIZE, CODING, ISNEW) "
                      "SELECT 'Shop', '+4917' || i, 'hello ' || (i % 7), 7, 1, 1 FROM n");
    }

    SendHooks Hooks(bool login = true)
    {
        // The first hook answers the login step with the given flag, and the second counts each
        // refresh the send asks for.
        return {[login] { return login; }, [this] { ++refreshes; }};
    }

    // Runs the send; `drive` acts while the dialog is open.
    int Send(const std::function<void(CProgressDlg&)>& drive = {}, bool login = true)
    {
        // The hook stands in for exec(): it counts the dialog, lets drive act while the worker
        // runs, then blocks until the dialog ends so the result reflects the finished send. The
        // cast assumes the only modal dialog during Send is the progress dialog.
        ModalHook hook([&](QDialog& d) {
            auto& dialog = static_cast<CProgressDlg&>(d);
            ++dialogsRun;
            if (drive)
                drive(dialog);
            WaitUntil([&] { return dialog.IsEnded(); });
            return dialog.result();
        });
        // No parent widget is passed; the return value is whatever the hook returned, or the
        // dialog's own result when no dialog reached the hook.
        return RunOutboxSend(nullptr, app, Hooks(login));
    }

    // Lets a dialog run by itself until it ends, counting the dialogs.
    CModal::Hook RunUntilEnded()
    {
        return [this](QDialog& d) {
            ++dialogsRun;
            // Unlike Send, nothing drives the dialog. It is used where the progress dialog is
            // opened indirectly, by the exit question, SendAllDrafts or the list view, and the
            // cast to CDialogA only reaches IsEnded.
            WaitUntil([&] { return static_cast<CDialogA&>(d).IsEnded(); });
            return d.result();
        };
    }

    int Rows(const char* table) { return database.db().CountTableRows(table); }

    // IFolderPane
    void SwitchFolder(int, const QString&) override {}
    void RefreshList() override {}
    void RefreshFolder(const QString&) override {}
    void SendNow() override
    {
        ++sendNows;
        // A real send is run here so that SendAllDrafts, which calls this pane's SendNow, moves
        // rows into tblSentItems.
        RunOutboxSend(nullptr, app, Hooks());
    }
    void RedrawGroupColumn() override {}
    int CurrentFolder() const override { return 4; }
};

} // namespace

// QtTest runs each private slot as a separate test case with a fresh SendWorld built inside it.
class ProgressSendTest : public QObject {
    Q_OBJECT
private slots:
    void emptyOutboxClosesAndAsksForTheCredit();
    void batchesAreCountedOneOfThree();
    void longOutcomeIsShownWhole();
    void threeBatchesSendEveryRow();
    void cancelDuringAStalledBatchSendsNoMore();
    void cancelledLoginStartsNothing();
    void busyClientClosesTheDialog();
    void exitQuestionAsksOnceAndSendsOnYes();
    void exitQuestionWaitsForARunningPull();
    void sendAllDraftsMovesThemAndSendsWhenLoggedIn();
    void listViewSendsTheOutboxAndRecountsTheTree();
};

void ProgressSendTest::emptyOutboxClosesAndAsksForTheCredit()
{
    SendWorld w;
    // A main window is set before the send so the last check can confirm the client points back to
    // it once the dialog is gone.
    auto previous = CWindowTarget::Create(nullptr, {});
    w.client->SetMainWindow(previous);
    // With nothing to send, no send request goes out, yet one command request is still made and
    // the refresh hook runs once.
    QCOMPARE(w.Send(), int(QDialog::Accepted));
    QCOMPARE(w.gateway.RequestsTo(testsupport::kSendPath).size(), std::size_t(0));
    QCOMPARE(w.gateway.RequestsTo(testsupport::kCommandPath).size(), std::size_t(1));
    QCOMPARE(w.refreshes, 1);
    // The frame gets the status window back.
    QCOMPARE(w.client->StatusWindow(), std::static_pointer_cast<msg::IMessageTarget>(previous));
}

void ProgressSendTest::batchesAreCountedOneOfThree()
{
    SendWorld w;
    // The dialog is fed worker results by hand, with no worker running, so each message's effect
    // on the widgets can be checked in isolation.
    CProgressDlg dialog(w.app, w.Hooks());
    dialog.OnProgressMessage(msg::MakeWorkerResult(msg::WR_SEND_STARTED, 3));
    QVERIFY(dialog.CancelButton()->isEnabled());
    QCOMPARE(dialog.Bar()->maximum(), 3);
    for (int i = 0; i < 3; ++i) {
        // WR_SEND_STARTED with 3 set the bar's maximum to 3. Batch i then shows "i+1 of 3" and
        // moves the bar to i+1; for example, i = 0 shows 1 and 3 with the bar at 1. Batch messages
        // return 0, and the other messages below return 1.
        QCOMPARE(dialog.OnProgressMessage(msg::MakeWorkerResult(msg::WR_BATCH_NEXT, i)), intptr_t(0));
        QCOMPARE(dialog.StatusLine()->text(),
                 InsertValues(w.Text("DLG_PROGRESS_MSG_PREPARING"), {QString::number(i + 1), QStringLiteral("3")}));
        QCOMPARE(dialog.Bar()->value(), i + 1);
    }
    msg::WindowMessage text = msg::MakeWorkerResult(msg::WR_STATUS_TEXT);
    text.text = u"Connecting...";
    QCOMPARE(dialog.OnProgressMessage(text), intptr_t(1));
    QCOMPARE(dialog.StatusLine()->text(), QStringLiteral("Connecting..."));
    // WR_DONE disables Cancel, fills the bar whatever its value was and shows the credit-update
    // line.
    QCOMPARE(dialog.OnProgressMessage(msg::MakeWorkerResult(msg::WR_DONE)), intptr_t(1));
    QVERIFY(!dialog.CancelButton()->isEnabled());
    QCOMPARE(dialog.Bar()->value(), dialog.Bar()->maximum());   // ends full
    QCOMPARE(dialog.CreditLine()->text(), w.Text("DLG_PROGRESS_MSG_UPDATINGCREDIT"));
    QCOMPARE(dialog.OnProgressMessage(msg::MakeWorkerResult(msg::WR_INBOX_REPLY)), intptr_t(1));
}

void ProgressSendTest::longOutcomeIsShownWhole()
{
    SendWorld w;
    CProgressDlg dialog(w.app, w.Hooks());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString outcome = w.Text("TCP_OUTBOX_BUSY");
    // The kSendOutcome tag marks the text as the send's outcome, which the label must show wrapped
    // but not clipped.
    msg::WindowMessage text = msg::MakeWorkerResult(msg::WR_STATUS_TEXT, msg::kSendOutcome);
    text.text = outcome.toStdU16String();
    dialog.OnProgressMessage(text);
    QLabel* line = dialog.StatusLine();
    // Every line of it fits in the label as laid out: nothing is cut at its edge.
    QTRY_VERIFY(line->fontMetrics()
                    .boundingRect(QRect(0, 0, line->contentsRect().width(), 100000), Qt::TextWordWrap, outcome)
                    .height()
                <= line->contentsRect().height());
}

void ProgressSendTest::threeBatchesSendEveryRow()
{
    SendWorld w;
    // 2500 rows are expected to go out in exactly three batches, one send request each.
    w.FillOutbox(2500);
    int batches = 0;
    QCOMPARE(w.Send([&](CProgressDlg& d) {
                 // The wait also stops at the end, so a dialog that never reports batches cannot
                 // hang the test.
                 WaitUntil([&] { return d.IsEnded() || d.Batches() > 0; });
                 batches = d.Batches();
             }),
             int(QDialog::Accepted));
    QCOMPARE(batches, 3);
    QCOMPARE(w.gateway.RequestsTo(testsupport::kSendPath).size(), std::size_t(3));
    QCOMPARE(w.Rows("tblOutbox"), 0);
    QCOMPARE(w.Rows("tblSentItems"), 2500);
    QCOMPARE(w.refreshes, 1);
}

void ProgressSendTest::cancelDuringAStalledBatchSendsNoMore()
{
    SendWorld w;
    w.FillOutbox(2500);
    testsupport::ReplyShape stall;
    // The gateway accepts the first batch and never replies, leaving the worker stuck inside it.
    stall.stallAfter = 0;   // the gateway takes the batch and falls silent
    w.gateway.SetShape(testsupport::kSendPath, stall);
    bool endedAtCancel = false;
    QCOMPARE(w.Send([&](CProgressDlg& d) {
                 // Cancel is clicked only after the first batch has reached the gateway and Cancel
                 // is enabled, so the click lands during the stalled batch.
                 QVERIFY(WaitUntil([&] { return !w.gateway.RequestsTo(testsupport::kSendPath).empty(); }));
                 QVERIFY(WaitUntil([&] { return d.CancelButton()->isEnabled(); }));
                 QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
                 endedAtCancel = d.IsEnded();
             }),
             int(QDialog::Accepted));
    QVERIFY(endedAtCancel);   // gone at once, before the worker's end
    // The dialog has gone and its worker with it: no later batch went out.
    QCOMPARE(w.gateway.RequestsTo(testsupport::kSendPath).size(), std::size_t(1));
    // The run stopped before the command request that followed the sends in the other tests.
    QCOMPARE(w.gateway.RequestsTo(testsupport::kCommandPath).size(), std::size_t(0));
    QCOMPARE(w.Rows("tblOutbox"), 2500);
    QCOMPARE(w.refreshes, 1);   // once the worker has ended, for what it filed
}

void ProgressSendTest::cancelledLoginStartsNothing()
{
    SendWorld w;
    w.FillOutbox(3);
    bool started = true;
    // With the login hook answering false, the send returns Rejected before any dialog reaches the
    // hook. As a result, the drive callback never runs and started is left unused.
    QCOMPARE(w.Send([&](CProgressDlg& d) { started = d.WorkerStarted(); }, false), int(QDialog::Rejected));
    QCOMPARE(w.dialogsRun, 0);   // ended before it was shown
    Q_UNUSED(started);
    QCOMPARE(w.gateway.Requests().size(), std::size_t(0));
    QCOMPARE(w.Rows("tblOutbox"), 3);
}

void ProgressSendTest::busyClientClosesTheDialog()
{
    SendWorld w;
    w.FillOutbox(3);
    testsupport::ReplyShape stall;
    stall.stallAfter = 0;
    // The inbox pull stalls, so the client stays busy until Cancel.
    w.gateway.SetShape(testsupport::kInboxPath, stall);
    std::thread pull([&] { msg::PullInboxThread(*w.client, nullptr); });
    QVERIFY(WaitUntil([&] { return w.client->IsBusy(); }));
    // A busy client makes the dialog close as Accepted without sending, and the Outbox is kept.
    QCOMPARE(w.Send(), int(QDialog::Accepted));
    QCOMPARE(w.Rows("tblOutbox"), 3);
    QCOMPARE(w.gateway.RequestsTo(testsupport::kSendPath).size(), std::size_t(0));
    // Cancel releases the stalled pull; without it, join would wait forever.
    w.client->Cancel();
    pull.join();
}

void ProgressSendTest::exitQuestionAsksOnceAndSendsOnYes()
{
    SendWorld w;
    w.FillOutbox(3);
    {
        BoxRecorder no(QMessageBox::No);
        // The last argument bounds the wait for a running pull; here no pull runs. Answering No
        // returns false, shows one question with the Outbox count and opens no dialog.
        QVERIFY(!AskToSendOutboxOnExit(nullptr, w.app, w.Hooks(), 1000));
        QCOMPARE(no.boxes.size(), std::size_t(1));
        QCOMPARE(no.boxes[0].text, InsertValues(w.Text("STR_MSG_UNSENT_EXIT"), {QStringLiteral("3")}));
        QCOMPARE(w.dialogsRun, 0);
        QCOMPARE(w.Rows("tblOutbox"), 3);
    }
    BoxRecorder yes(QMessageBox::Yes);
    ModalHook hook(w.RunUntilEnded());
    QVERIFY(AskToSendOutboxOnExit(nullptr, w.app, w.Hooks(), 1000));
    QCOMPARE(yes.boxes.size(), std::size_t(1));
    QCOMPARE(w.dialogsRun, 1);
    QCOMPARE(w.Rows("tblOutbox"), 0);

    // After the Yes run the Outbox is empty, so no question is shown and the call returns false.
    QVERIFY(!AskToSendOutboxOnExit(nullptr, w.app, w.Hooks(), 1000));   // an empty Outbox asks nothing
    QCOMPARE(yes.boxes.size(), std::size_t(1));
}

void ProgressSendTest::exitQuestionWaitsForARunningPull()
{
    SendWorld w;
    w.FillOutbox(2);
    BoxRecorder yes(QMessageBox::Yes);
    ModalHook hook(w.RunUntilEnded());
    // A pull that ends within the wait: the messages go.
    testsupport::ReplyShape slow;
    slow.delay = std::chrono::milliseconds(300);
    // Each inbox reply is delayed by 300 ms, well inside the 5000 ms wait that follows.
    w.gateway.SetShape(testsupport::kInboxPath, slow);
    std::thread pull([&] { msg::PullInboxThread(*w.client, nullptr); });
    QVERIFY(WaitUntil([&] { return w.client->IsBusy(); }));
    QVERIFY(AskToSendOutboxOnExit(nullptr, w.app, w.Hooks(), 5000));
    pull.join();
    QCOMPARE(w.Rows("tblOutbox"), 0);

    // A pull that outlasts the wait: the user is told the messages stay.
    w.FillOutbox(2);
    testsupport::ReplyShape stall;
    stall.stallAfter = 0;
    w.gateway.SetShape(testsupport::kInboxPath, stall);
    std::thread stalled([&] { msg::PullInboxThread(*w.client, nullptr); });
    QVERIFY(WaitUntil([&] { return w.client->IsBusy(); }));
    yes.boxes.clear();
    // The 200 ms wait runs out against the stalled pull, so the send is dropped. The user first
    // gets the question and then a second box saying the two messages stay.
    QVERIFY(!AskToSendOutboxOnExit(nullptr, w.app, w.Hooks(), 200));
    QCOMPARE(yes.boxes.size(), std::size_t(2));
    QCOMPARE(yes.boxes[1].text, InsertValues(w.Text("MSG_OUTBOX_KEPT"), {QStringLiteral("2")}));
    QCOMPARE(w.Rows("tblOutbox"), 2);
    // Still the one dialog from the first phase; the timed-out phase opened none.
    QCOMPARE(w.dialogsRun, 1);
    w.client->Cancel();
    stalled.join();
}

void ProgressSendTest::sendAllDraftsMovesThemAndSendsWhenLoggedIn()
{
    SendWorld w;
    ModalHook hook(w.RunUntilEnded());
    int treeRefreshes = 0;
    w.database.Exec("INSERT INTO tblDraft(`FROM`, `TO`, MESSAGE, SIZE, CODING) VALUES ('S', '+491', 'a', 1, 1), "
                    "('S', '+492', 'b', 1, 1)");
    w.client->ClearAccount();   // logged out: moved, nothing sent
    // The return value is the number of drafts moved. Logged out, both drafts move, the tree
    // refresh runs once and the pane's SendNow is not called.
    QCOMPARE(SendAllDrafts(nullptr, w.app, [&] { ++treeRefreshes; }, &w), 2);
    QCOMPARE(w.Rows("tblDraft"), 0);
    QCOMPARE(w.Rows("tblOutbox"), 2);
    QCOMPARE(treeRefreshes, 1);
    QCOMPARE(w.sendNows, 0);

    w.database.Exec("INSERT INTO tblDraft(`FROM`, `TO`, MESSAGE, SIZE, CODING) VALUES ('S', '+493', 'c', 1, 1)");
    w.client->SetAccount("user", "pw");
    // Logged in, the move is followed by SendNow on the pane passed in. That sends the whole
    // Outbox: the two earlier rows plus this one, three in tblSentItems.
    QCOMPARE(SendAllDrafts(nullptr, w.app, [&] { ++treeRefreshes; }, &w), 1);
    QCOMPARE(w.sendNows, 1);
    QCOMPARE(w.Rows("tblOutbox"), 0);
    QCOMPARE(w.Rows("tblSentItems"), 3);

    // A failing move is shown and moves nothing.
    BoxRecorder shown;
    // The temporary trigger aborts every insert into tblOutbox, so the move fails.
    w.database.Exec("INSERT INTO tblDraft(MESSAGE) VALUES ('refused');"
                    "CREATE TEMP TRIGGER refuse BEFORE INSERT ON tblOutbox BEGIN SELECT RAISE(ABORT, 'no'); END;");
    // -1 reports the failure, and the error box's text begins with the localized message.
    QCOMPARE(SendAllDrafts(nullptr, w.app, [&] { ++treeRefreshes; }, &w), -1);
    QCOMPARE(shown.boxes.size(), std::size_t(1));
    QVERIFY(shown.boxes[0].text.startsWith(w.Text("MSG_DRAFTS_NOT_MOVED")));
    QCOMPARE(w.Rows("tblDraft"), 1);
    QCOMPARE(w.sendNows, 1);
}

void ProgressSendTest::listViewSendsTheOutboxAndRecountsTheTree()
{
    SendWorld w;
    w.FillOutbox(4);
    CDlgView view(w.app);
    int recounts = 0;
    // The first hook is the tree recount; it re-switches to the Outbox so the model reloads from
    // the emptied table. The second hook answers the login step with yes.
    view.SetHooks({[&] {
                       ++recounts;
                       view.SwitchFolder(msg::FOLDER_OUTBOX, QStringLiteral("Outbox"));
                   },
                   [] { return true; }});
    view.SwitchFolder(msg::FOLDER_OUTBOX, QStringLiteral("Outbox"));
    QCOMPARE(view.Model()->rowCount(), 4);
    ModalHook hook(w.RunUntilEnded());
    // The view's SendNow opens one progress dialog, recounts once when done and leaves the
    // reloaded model empty.
    view.SendNow();
    QCOMPARE(w.dialogsRun, 1);
    QCOMPARE(recounts, 1);
    QCOMPARE(view.Model()->rowCount(), 0);
    QCOMPARE(w.Rows("tblSentItems"), 4);
}

UI_TEST_CLASS(ProgressSendTest)
#include "ProgressSendTest.moc"
