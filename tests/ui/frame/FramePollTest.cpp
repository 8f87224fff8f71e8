// The frame's poll against the fake gateway and a real database: what each
// tick starts, the replies, and the end of the window while a pull hangs.

#include "core/db/MessageDb.h"
#include "core/gateway/KeptPulls.h"
#include "core/gateway/TcpIpClient.h"
#include "core/gateway/Workers.h"
#include "core/send/OutboxSendLock.h"
#include "core/gateway/WorkerResult.h"
#include "core/query/FolderKind.h"
#include "tests/support/gateway/FakeGateway.h"
#include "ui/base/LangText.h"
#include "ui/base/WindowTarget.h"
#include "ui/controls/StatusBarEx.h"
#include "ui/frame/MainFrame.h"
#include "ui/views/TreeViewEx.h"

#include "GatewayWorld.h"
#include "QtTestMain.h"
#include "RecordingPane.h"

#include <sqlite3.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Sets up the preconditions each poll test needs: a logged-in account and an item awaiting its
// report.
struct PollWorld : uitest::GatewayWorld {
    using GatewayWorld::GatewayWorld;

    void LogIn()
    {
        client->SetAccount("anna", "pw-1");
        // With app id "APPID" and the pending item's PKID 15, a delivery report for that item
        // carries the id "APPID:15".
        client->SetClientAppId("APPID");
    }
    void AddPendingItem()
    {
        // Status 0 leaves the item pending. It is what makes a tick pull reports, and what a
        // report for "APPID:15" settles.
        database.Exec("INSERT INTO tblSentItems(PKID, `TO`, MESSAGE, fkStatusId) VALUES(15, '+15', 'm', 0);");
    }
    // How many requests the fake gateway received on this path.
    size_t Pulls(const char* path) { return gateway.RequestsTo(path).size(); }
};

// The frame with a recording pane on the right.
struct Frame {
    explicit Frame(const AppObjects& app) : window(app)
    {
        pane = new uitest::RecordingPane;
        // Raw pointer kept so tests can read what the frame showed.
        window.SetFolderPane(pane, pane);
    }
    CMainFrame window;
    uitest::RecordingPane* pane;
};

} // namespace

// Ticks are driven by calling `OnTimer` directly, so no test waits a minute. `IsPulling` tells
// when the started pulls have ended.
class FramePollTest : public QObject {
    Q_OBJECT
private slots:
    void timerTicksEveryMinute();
    void pollTable_data();
    void pollTable();
    void slowGatewayStartsNoSecondPull();
    void removeDuringStalledPullsJoinsThem();
    void removeWhileAReplyWaitsForTheWindow();
    void inboxReplyWithMessages();
    void inboxReplyWithout();
    void inboxReplyKeptUntilTheStoreTakesIt();
    void pulledWhileTheStoreIsHeldAreStoredOnceAfterARestart();
    void reportReplyWithReports();
    void reportReplyWithout();
    void refreshViewsMessage();
    void sendOutcomeStaysOverNothingNew();
};

void FramePollTest::timerTicksEveryMinute()
{
    PollWorld world;
    Frame frame(world.app);
    QVERIFY(frame.window.PollTimer()->isActive());
    // 60000 ms is one minute.
    QCOMPARE(frame.window.PollTimer()->interval(), 60000);
}

void FramePollTest::pollTable_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<int>("reportPulls");
    QTest::addColumn<int>("inboxPulls");
    // Logged out, nothing is pulled even with an item pending. Logged in, each tick pulls the
    // inbox, and pulls reports only when an item is pending.
    QTest::newRow("logged out") << false << true << 0 << 0;
    QTest::newRow("nothing pending") << true << false << 0 << 1;
    QTest::newRow("pending") << true << true << 1 << 1;
}

void FramePollTest::pollTable()
{
    QFETCH(bool, loggedIn);
    QFETCH(bool, pending);
    QFETCH(int, reportPulls);
    QFETCH(int, inboxPulls);
    PollWorld world;
    if (loggedIn)
        world.LogIn();
    if (pending)
        world.AddPendingItem();
    Frame frame(world.app);
    frame.window.OnTimer();
    // Counts are read only once the pulls have ended.
    QTRY_VERIFY(!frame.window.IsPulling());
    QCOMPARE(int(world.Pulls(testsupport::kDlrPath)), reportPulls);
    QCOMPARE(int(world.Pulls(testsupport::kInboxPath)), inboxPulls);
}

void FramePollTest::slowGatewayStartsNoSecondPull()
{
    PollWorld world;
    world.LogIn();
    testsupport::ReplyShape slow;
    // Delays the inbox reply by 1.5 s so the next ticks land while the first pull still runs.
    slow.delay = 1500ms;
    world.gateway.SetShape(testsupport::kInboxPath, slow);
    Frame frame(world.app);
    frame.window.OnTimer();
    // Waits until the gateway has actually seen the first request before ticking again.
    QVERIFY(world.gateway.WaitForRequests(1, 5s));
    frame.window.OnTimer();   // the first pull still runs
    frame.window.OnTimer();
    QVERIFY(frame.window.IsPulling());
    QTRY_VERIFY(!frame.window.IsPulling());
    // Three ticks, yet one request: no tick starts a pull while one is running.
    QCOMPARE(int(world.Pulls(testsupport::kInboxPath)), 1);
    frame.window.OnTimer();   // the last one ended: the next tick pulls again
    QTRY_VERIFY(!frame.window.IsPulling());
    QCOMPARE(int(world.Pulls(testsupport::kInboxPath)), 2);
}

void FramePollTest::removeDuringStalledPullsJoinsThem()
{
    // Without the cancel the pulls would wait the whole idle time-out.
    PollWorld world(120000);
    world.LogIn();
    world.AddPendingItem();
    testsupport::ReplyShape stalled;
    stalled.stallAfter = 0;
    world.gateway.SetShape("", stalled);
    {
        Frame frame(world.app);
        QSignalSpy closed(&frame.window, &CMainFrame::Closed);
        frame.window.OnTimer();
        QVERIFY(world.gateway.WaitForRequests(1, 5s));
        QVERIFY(frame.window.IsPulling());
        // Removing the tray entry closes the frame: `Closed` fires once and no pull is running
        // when the call returns.
        frame.window.OnTrayRemove();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!frame.window.IsPulling());
    }
    // The objects the pulls used can go now.
    world.client.reset();
    // At least one of the stalled requests reached the gateway before the close.
    QVERIFY(world.Pulls(testsupport::kDlrPath) + world.Pulls(testsupport::kInboxPath) >= 1);
}

void FramePollTest::removeWhileAReplyWaitsForTheWindow()
{
    PollWorld world;
    world.LogIn();
    world.gateway.SetInbox({{"4915100001", "4917000000", "0", "late", ""}});
    Frame frame(world.app);
    frame.window.OnTimer();
    // The window's thread does not run: the pull ends its exchange and then
    // waits for the window to take the reply.
    for (int i = 0; i < 500 && world.gateway.FinishedConnections() < 1; ++i)
        std::this_thread::sleep_for(10ms);
    QCOMPARE(int(world.gateway.FinishedConnections()), 1);
    frame.window.OnTrayRemove();
    QVERIFY(!frame.window.IsPulling());
    // The pull filed what it pulled before it waited for the window: the
    // gateway hands a message out once.
    QCOMPARE(world.database.db().CountTableRows("tblInbox"), 1);
}

void FramePollTest::inboxReplyWithMessages()
{
    PollWorld world;
    world.LogIn();
    world.gateway.SetInbox({{"4915100001", "4917000000", "0", "hello", ""}});
    Frame frame(world.app);
    QSignalSpy balloons(&frame.window, &CMainFrame::BalloonShown);
    frame.pane->Clear();
    frame.window.OnTimer();
    // `QTRY_COMPARE` spins the event loop until the reply's balloon shows.
    QTRY_COMPARE(balloons.count(), 1);
    QCOMPARE(balloons.at(0).at(0).toString(), world.Text("STR_MSG_RECEIVED"));
    QCOMPARE(world.database.db().CountTableRows("tblInbox"), 1);
    QTreeWidgetItem* inbox = frame.window.TreeView()->FindItemByData(msg::FOLDER_INBOX);
    // One new message gives the caption "(1)" and a bold font.
    QCOMPARE(inbox->text(0), world.Text("TV_INBOX") + "(1)");
    QVERIFY(inbox->font(0).bold());
    // The counters read the shown folder again; the list is read again.
    QVERIFY(frame.pane->switches.empty());
    QCOMPARE(int(frame.pane->refreshedCaptions.size()), 1);
    QCOMPARE(frame.pane->refreshes, 1);
}

void FramePollTest::inboxReplyWithout()
{
    PollWorld world;
    world.LogIn();
    Frame frame(world.app);
    QSignalSpy balloons(&frame.window, &CMainFrame::BalloonShown);
    frame.pane->Clear();
    frame.window.OnTimer();
    QTRY_VERIFY(!frame.window.IsPulling());
    // An empty inbox only sets the status bar: no balloon, no refresh.
    QCOMPARE(frame.window.StatusBarEx()->currentMessage(), world.Text("STR_NO_NEW_MSG"));
    QCOMPARE(balloons.count(), 0);
    QCOMPARE(frame.pane->refreshes, 0);
}

// The store refuses the write now: nothing is said to have arrived, the
// status bar says why, and the next tick files the kept message.
void FramePollTest::inboxReplyKeptUntilTheStoreTakesIt()
{
    PollWorld world;
    world.LogIn();
    world.gateway.SetInbox({{"4915100001", "4917000000", "0", "kept", ""}});
    // Every insert into tblInbox aborts with "no room", which the status text then carries.
    world.database.Exec("CREATE TRIGGER refuse BEFORE INSERT ON tblInbox BEGIN SELECT RAISE(ABORT, 'no room'); END;");
    Frame frame(world.app);
    QSignalSpy balloons(&frame.window, &CMainFrame::BalloonShown);
    frame.pane->Clear();
    frame.window.OnTimer();
    QTRY_VERIFY(!frame.window.IsPulling());
    QCOMPARE(frame.window.StatusBarEx()->currentMessage(),
             InsertValues(world.Text("STR_POLL_KEPT"), {QStringLiteral("no room")}));
    QCOMPARE(balloons.count(), 0);
    QCOMPARE(frame.pane->refreshes, 0);

    world.database.Exec("DROP TRIGGER refuse;");
    // The gateway now hands out nothing, so a message stored on the next tick can only be the kept
    // one.
    world.gateway.SetInbox({});
    frame.window.OnTimer();
    QTRY_COMPARE(balloons.count(), 1);
    QCOMPARE(balloons.at(0).at(0).toString(), world.Text("STR_MSG_RECEIVED"));
    // `group_concat` over a single row gives exactly "kept", so the message was stored once.
    QCOMPARE(world.database.Value("SELECT group_concat(MESSAGE) FROM tblInbox"), std::string("kept"));
}

// The gateway hands a message and a report out once. Pulled while another
// program holds the store past both filings' waits, they are kept on disk;
// the program is closed and started again: each is stored exactly once.
void FramePollTest::pulledWhileTheStoreIsHeldAreStoredOnceAfterARestart()
{
    PollWorld world;
    world.LogIn();
    world.AddPendingItem();
    // Hands this message out once only.
    world.gateway.SetInboxOnce({{"4915100001", "4917000000", "0", "held", ""}});
    testsupport::DeliveryReportEntry report;
    report.messageId = "APPID:15";
    world.gateway.SetDeliveryReports({report});
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(world.database.path().c_str(), &other), SQLITE_OK);
    // A second connection takes the write lock with `BEGIN IMMEDIATE` and keeps it until the
    // rollback below, so the frame's filings cannot write.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        Frame frame(world.app);
        frame.window.OnTimer();
        // A longer time-out, since the filings wait on the held lock before giving up.
        QTRY_VERIFY_WITH_TIMEOUT(!frame.window.IsPulling(), 20000);
        QVERIFY(frame.window.StatusBarEx()->currentMessage().startsWith(
            world.Text("STR_POLL_KEPT").section(QLatin1Char('%'), 0, 0)));
        QCOMPARE(int(world.Pulls(testsupport::kInboxPath)), 1);
        QCOMPARE(int(world.Pulls(testsupport::kDlrPath)), 1);
    }   // the program is closed
    world.gateway.SetDeliveryReports({});   // handed out once too
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Nothing reached the store while the lock was held; the pulled data sits only in the
    // kept-pulls file.
    QCOMPARE(world.database.Value("SELECT count(*) FROM tblInbox"), std::string("0"));
    QVERIFY(std::filesystem::exists(msg::CKeptPulls::FileOf(world.database.path())));

    Frame restarted(world.app);   // filed at start, before any pull
    QTRY_COMPARE(world.database.Value("SELECT count(*) FROM tblInbox WHERE MESSAGE = 'held'"), std::string("1"));
    QTRY_VERIFY(!restarted.window.IsPulling());
    // A set STATUSTIME shows the kept report for "APPID:15" was applied to item 15.
    QCOMPARE(world.database.Value("SELECT count(*) FROM tblSentItems WHERE PKID = 15 AND STATUSTIME IS NOT NULL"),
             std::string("1"));
    // The kept-pulls file is gone once its contents are stored.
    QVERIFY(!std::filesystem::exists(msg::CKeptPulls::FileOf(world.database.path())));
    restarted.window.OnTimer();
    QTRY_VERIFY(!restarted.window.IsPulling());
    // Still one row after another tick: the message was not stored twice.
    QCOMPARE(world.database.Value("SELECT count(*) FROM tblInbox"), std::string("1"));
}

void FramePollTest::reportReplyWithReports()
{
    PollWorld world;
    world.LogIn();
    world.AddPendingItem();
    testsupport::DeliveryReportEntry report;
    report.messageId = "APPID:15";
    world.gateway.SetDeliveryReports({report});
    Frame frame(world.app);
    QSignalSpy balloons(&frame.window, &CMainFrame::BalloonShown);
    frame.window.OnTimer();
    QTRY_VERIFY(!frame.window.IsPulling());
    // At least one balloon; the first one must announce the report.
    QVERIFY(balloons.count() >= 1);
    QCOMPARE(balloons.at(0).at(0).toString(), world.Text("STR_DR_RECEIVED"));
    // The report settled the only pending item.
    QCOMPARE(world.database.db().CountTableRows("VWPENDINGITEMS"), 0);
    QVERIFY(frame.pane->refreshes >= 1);
}

void FramePollTest::reportReplyWithout()
{
    PollWorld world;
    Frame frame(world.app);
    QSignalSpy balloons(&frame.window, &CMainFrame::BalloonShown);
    frame.pane->Clear();
    msg::WindowMessage reply = msg::MakeWorkerResult(msg::WR_DLR_REPLY);
    // A report reply built by hand: HTTP 200 with an empty body, sent synchronously to the frame,
    // which returns 1.
    reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    QCOMPARE(frame.window.Target()->Send(reply), intptr_t(1));
    QCOMPARE(frame.window.StatusBarEx()->currentMessage(), world.Text("STR_NO_NEW_DR"));
    QCOMPARE(balloons.count(), 0);
    QCOMPARE(frame.pane->refreshes, 0);
}

void FramePollTest::refreshViewsMessage()
{
    PollWorld world;
    Frame frame(world.app);
    // The group is added after the frame was built, so only the refresh below can show it.
    world.database.db().InsertGroup("Family", "");
    frame.pane->Clear();
    msg::WindowMessage refresh;
    refresh.id = CMainFrame::WM_REFRESHVIEWS;
    QCOMPARE(frame.window.Target()->Send(refresh), intptr_t(1));
    // The refresh rebuilt the Groups node with the new group and read the pane once.
    QCOMPARE(frame.window.TreeView()->GroupsNode()->childCount(), 1);
    QCOMPARE(frame.pane->refreshes, 1);
}

UI_TEST_CLASS(FramePollTest)
void FramePollTest::sendOutcomeStaysOverNothingNew()
{
    PollWorld world;
    world.LogIn();
    world.database.Exec("INSERT INTO tblOutbox(`TO`, `MESSAGE`) VALUES('+15', 'm');");
    Frame frame(world.app);
    // The client reports to the frame's target, which is where the busy text in the status bar
    // comes from.
    world.client->SetMainWindow(frame.window.Target());
    // The service is sending: Send/Receive's send sends nothing and says so.
    const msg::COutboxSendLock service(world.database.handle());
    QVERIFY(service.Held());
    std::atomic<bool> sent{false};
    std::thread send([&] {
        msg::SendOutboxThread(*world.client, world.database.db());
        sent = true;
    });
    // `QTRY_VERIFY` spins the event loop while the send thread runs.
    QTRY_VERIFY(sent);
    send.join();
    const QString busy = world.Text("TCP_OUTBOX_BUSY");
    // The send reported the busy Outbox in the status bar.
    QCOMPARE(frame.window.StatusBarEx()->currentMessage(), busy);
    // The pull that follows finds nothing new, and leaves the outcome in view.
    frame.window.OnTimer();
    QTRY_VERIFY(!frame.window.IsPulling());
    // The tick pulled the inbox once and found nothing.
    QCOMPARE(world.Pulls(testsupport::kInboxPath), std::size_t(1));
    // The busy text is still shown; nothing new did not replace it.
    QCOMPARE(frame.window.StatusBarEx()->currentMessage(), busy);
}

#include "FramePollTest.moc"
