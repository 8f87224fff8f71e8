// Inbox and delivery-report pulls: the workers against the fake gateway and
// the parsers against a real database.

#include "GatewayFixture.h"

#include "core/gateway/DeliveryReports.h"
#include "core/gateway/InboxReply.h"
#include "core/gateway/PollFiling.h"
#include "core/gateway/Workers.h"

#include <sqlite3.h>

using namespace gwtest;

namespace {

// Adds a real test database to the gateway fixture for the parsers to write into. It also adds a
// helper that runs a pull worker and fishes out the raw reply it handed to the window.
class PullTest : public GatewayTest {
protected:
    // Runs the worker and returns the reply it handed to the window.
    std::string Pull(int (*worker)(msg::CTcpIpClient&, msg::TargetPtr, msg::CPollFiling*), msg::WorkerResult kind)
    {
        // With a null filing the worker hands over the reply bytes instead of filing them itself,
        // which PullWithTheFilingFilesTheReplyItself contrasts; a finished pull returns 1 here,
        // while FailedPullHandsNothingOver sees 0.
        EXPECT_EQ(worker(*client, window, nullptr), 1);
        // The window may also have been sent other worker results, such as status texts, so only
        // the first one whose wParam matches the asked kind is taken.
        for (const auto& m : window->MessagesWithId(msg::WM_WORKERRESULT))
            if (m.wParam == kind)
                return m.bytes;
        ADD_FAILURE() << "no reply handed over";
        return {};
    }

    // sqlite3_get_autocommit returns zero only while a BEGIN is still open. The tests use it to
    // check that a parser ends its transaction on success and on every refusal.
    bool InTransaction() { return sqlite3_get_autocommit(store.handle()) == 0; }

    testsupport::TestDatabase store;
};

} // namespace

TEST_F(PullTest, InboxMessagesAreStoredWithTheirCodingAndContact)
{
    // The contact row lets the second message's CONTACT be filled as NAME and SURNAME joined by a
    // space, "Ann Lee". The first sender has no contact and stays empty.
    store.Exec("INSERT INTO tblContact(`GSM`, `NAME`, `SURNAME`) VALUES ('4915100002', 'Ann', 'Lee');");
    // The coding-8 message carries its text as twelve hex digits, expected back as "Hi!" with SIZE
    // 6 and CODING 2. The coding-0 one is UTF-8 and gets SIZE 9, six bytes for "Hello " plus three
    // for the euro sign, and CODING 1.
    gateway.SetInbox({
        {"4915100001", "4917000000", "8", "", "004800690021"},
        {"4915100002", "4917000000", "0", "Hello \xE2\x82\xAC", ""},
    });
    const std::string reply = Pull(&msg::PullInboxThread, msg::WR_INBOX_REPLY);
    const auto request = gateway.RequestsTo(testsupport::kInboxPath);
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].query.at("password"), kPassword);

    EXPECT_TRUE(msg::ParseInboxJson(reply, store.db()));
    // RECEIVEDTIME is compared with 0 so that the row holds 1 rather than a clock value that
    // changes from run to run.
    const auto rows = store.Rows("SELECT `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `ISNEW`, "
                                 "`RECEIVEDTIME` > 0 FROM tblInbox ORDER BY PKID");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"4915100001", "4917000000", "", "Hi!", "6", "2", "1", "1"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"4915100002", "4917000000", "Ann Lee", "Hello \xE2\x82\xAC", "9",
                                                 "1", "1", "1"}));
    EXPECT_FALSE(InTransaction());
}

TEST_F(PullTest, UnusableInboxRepliesStoreNothing)
{
    // In "member missing" the first message is complete and only the second lacks "to". The
    // expected count of 0 shows that one bad message keeps the whole reply out, not just itself.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty array", "HTTP/1.1 200 OK\r\n\r\n{\"inboxMessages\":[]}"},
        {"no JSON", "HTTP/1.1 200 OK\r\n\r\nnothing here"},
        {"broken JSON", "HTTP/1.1 200 OK\r\n\r\n{\"inboxMessages\":[{\"from\":\"1\",}"},
        {"no array", "HTTP/1.1 200 OK\r\n\r\n{\"messages\":[]}"},
        {"member missing", "HTTP/1.1 200 OK\r\n\r\n{\"inboxMessages\":[{\"from\":\"1\",\"to\":\"2\",\"dataCoding\":"
                           "\"0\",\"messageText\":\"ok\"},{\"from\":\"1\",\"dataCoding\":\"0\",\"messageText\":\"x\"}]}"},
        {"cut reply", "HTTP/1.1 200 OK\r\n\r\n{\"inboxMessages\":[{\"from\":\"1\",\"to\":\"2\",\"dataCo"},
    };
    for (const auto& [name, reply] : cases) {
        std::string error;
        EXPECT_FALSE(msg::ParseInboxJson(reply, store.db(), &error)) << name;
        EXPECT_EQ(store.Value("SELECT count(*) FROM tblInbox"), "0") << name;
        EXPECT_FALSE(InTransaction()) << name;
    }
}

TEST(InboxReader, ReplyNestedTooDeeplyIsRefusedBeforeReading)
{
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
    // The brackets sit inside a JSON string, so a depth count that looked at raw characters would
    // wrongly refuse this text.
    const std::string message = "{\"from\":\"1\",\"to\":\"2\",\"dataCoding\":\"0\",\"messageText\":\"[[[[{{{{\"}";
    struct Case {
        const char* name;
        std::string reply;
        bool read;
    };
    // "deep objects" reaches 41 levels (the outer object plus 40 braces) and is refused. "nesting
    // within the bound" reaches 21 levels (the outer object plus 20 arrays) and is read, so the
    // limit lies between those two depths.
    const std::vector<Case> cases = {
        // About 118 KB of brackets used to end the program with a stack overflow.
        {"deep arrays", head + "{\"inboxMessages\":" + std::string(118 * 1024, '[') + "}", false},
        {"deep objects", head + "{\"inboxMessages\":[" + message + "]," + std::string(40, '{'), false},
        {"brackets in a text count for nothing", head + "{\"inboxMessages\":[" + message + "]}", true},
        {"nesting within the bound", head + "{\"inboxMessages\":[" + message + "],\"x\":" + std::string(20, '[')
                                         + std::string(20, ']') + "}", true},
    };
    for (const auto& c : cases) {
        std::vector<msg::InboxMessage> messages;
        std::string error;
        EXPECT_EQ(msg::ReadInboxMessages(c.reply, messages, &error), c.read) << c.name << ": " << error;
        if (c.read) {
            ASSERT_EQ(messages.size(), 1u) << c.name;
            EXPECT_EQ(messages[0].message, "[[[[{{{{") << c.name;
        } else {
            // A refusal for depth leaves the output vector empty and sets exactly this error text.
            EXPECT_EQ(error, "the JSON of the reply is nested too deeply") << c.name;
            EXPECT_TRUE(messages.empty()) << c.name;
        }
    }
}

TEST_F(PullTest, DeliveryReportsSetStatusAndTime)
{
    // Row 11 gets no report and must keep status 0 and time 0. It shows that rows without a report
    // are left untouched.
    store.Exec("INSERT INTO tblSentItems(`PKID`, `FROM`, `TO`, `MESSAGE`, `fkStatusId`, `STATUSTIME`) VALUES "
               "(5,'S','1','m',0,0),(6,'S','1','m',0,0),(7,'S','1','m',0,0),(8,'S','1','m',0,0),(10,'S','1','m',0,0),"
               "(11,'S','1','m',0,0);");
    const std::string id = kAppId + ":";
    // Expected outcomes: an unknown status, and one full of quotes and SQL, both give a NULL
    // fkStatusId but still set STATUSTIME. An id with no number is skipped. "010" files row 10.
    // Row 999 matches nothing.
    gateway.SetDeliveryReports({
        {id + "5", "2024/03/01 10:00:00", "2024/03/01 10:01:40", "DELIVERED"},
        {id + "6", "2024/03/01 10:00:00", "2024/03/01 10:01:41", "NO_SUCH_STATUS"},
        {id + "7", "2024/03/01 10:00:00", "2024/03/01 10:01:42", "it's'; DROP TABLE tblSentItems; --"},
        {id, "2024/03/01 10:00:00", "2024/03/01 10:01:43", "DELIVERED"},           // no pkid: skipped
        {id + "8", "2024/03/01 10:00:00", "2024/03/01 10:01:44", "NOT_DELIVERED", ""},   // no trailing attribute
        {id + "010", "2024/03/01 10:00:00", "2024/12/31 23:59:59", "SENT"},
        {id + "999", "2024/03/01 10:00:00", "2024/03/01 10:01:45", "DELIVERED"},  // no such row
    });
    const std::string reply = Pull(&msg::PullDeliveryReportsThread, msg::WR_DLR_REPLY);
    const auto request = gateway.RequestsTo(testsupport::kDlrPath);
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].query.at("appid"), kAppId);

    // Seven reports are served and only the one without a pkid is dropped by the reader, giving
    // six. The report for 999 is read but updates no row.
    EXPECT_EQ(msg::ReadDeliveryReports(reply).size(), 6u);
    EXPECT_TRUE(msg::ParseDeliveryReports(reply, store.db()));
    const auto rows = store.Rows("SELECT PKID, fkStatusId, STATUSTIME FROM tblSentItems ORDER BY PKID");
    // donedate is read as UTC seconds. 2024/03/01 00:00:00 is 1709251200, so adding 10 h (36000 s)
    // and 100 s gives 1709287300 for row 5. 2024/12/31 23:59:59 is one second before 1735689600.
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                        {"5", "1", "1709287300"},
                        {"6", "NULL", "1709287301"},
                        {"7", "NULL", "1709287302"},
                        {"8", "3", "1709287304"},
                        {"10", "2", "1735689599"},
                        {"11", "0", "0"},
                    }));
    EXPECT_FALSE(InTransaction());
}

TEST(DeliveryReportReader, ReportsThatCannotBeReadAreSkipped)
{
    // A donedate of 1970/01/02 00:00:01 is one day (86400 s) plus one second after the epoch,
    // hence the statusTime of 86401 checked below.
    const std::string good = "<dlr messageid=\"A:3\" sentdate=\"2024/01/01 00:00:00\" donedate=\"1970/01/02 00:00:01\" "
                             "status=\"SENT\"/>";
    // Each skipped case sits next to a good report to show that only the bad element is dropped: a
    // non-numeric pkid, month 13, an empty status, and an element cut off at the end of the text.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},
        {"no reports at all", 0},
        {good, 1},
        {good + good, 2},
        {"<dlr messageid=\"A:x\" sentdate=\"2024/01/01 00:00:00\" donedate=\"2024/01/01 00:00:00\" status=\"S\"/>" + good, 1},
        {"<dlr messageid=\"A:4\" sentdate=\"2024/13/01 00:00:00\" donedate=\"2024/01/01 00:00:00\" status=\"S\"/>" + good, 1},
        {"<dlr messageid=\"A:4\" sentdate=\"2024/01/01 00:00:00\" donedate=\"2024/01/01 00:00:00\" status=\"\"/>" + good, 1},
        {good + "<dlr messageid=\"A:5\" sentdate=\"2024/01/01 00:00:00\" donedate=\"2024/01/01", 1},
    };
    for (const auto& [text, count] : cases)
        EXPECT_EQ(msg::ReadDeliveryReports(text).size(), count) << text;
    const auto one = msg::ReadDeliveryReports(good);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].pkId, 3);
    EXPECT_EQ(one[0].statusTime, 86401);
    EXPECT_EQ(one[0].status, "SENT");
}

TEST(DeliveryReportReader, AnElementWithoutAColonDoesNotReachIntoTheNextOne)
{
    // The id's colon belongs to its own element: one without it is skipped and
    // the readable report after it is read as it stands.
    const std::string good = "<dlr messageid=\"A:3\" sentdate=\"2024/01/01 00:00:00\" donedate=\"1970/01/02 00:00:01\" "
                             "status=\"SENT\"/>";
    std::string reply;
    // The 100000 colon-free elements test that each one is rejected on its own. The long run must
    // not be read as a single report that borrows the colon of the good element at the end.
    for (int i = 0; i < 100000; ++i)
        reply += "<dlr messageid=\"x\"/>";
    reply += good;
    const auto reports = msg::ReadDeliveryReports(reply);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].pkId, 3);
    EXPECT_EQ(msg::ReadDeliveryReports("<dlr messageid=\"A3\"/>" + good).size(), 1u);
}

TEST_F(PullTest, ReplyIsHandedOverOnlyAfterTheExchangeHasEnded)
{
    // The window's thread may run a request of its own while it handles the
    // reply; the worker must not hold the client for it.
    int credit = -1;
    bool busy = true;
    window->SetAnswer([&](const msg::WindowMessage& m) -> intptr_t {
        if (m.wParam == msg::WR_INBOX_REPLY) {
            // This runs while the worker is still sending the reply to the window. The client must
            // already be free, and a fresh request from this thread must succeed and return 1.
            busy = client->IsBusy();
            credit = client->RequestCredits(window);
        }
        return 1;
    });
    EXPECT_EQ(msg::PullInboxThread(*client, window), 1);
    EXPECT_FALSE(busy);
    EXPECT_EQ(credit, 1);
}

// Given the poll's filing, the pull files on its own thread and hands the
// window the outcome, not the reply.
TEST_F(PullTest, PullWithTheFilingFilesTheReplyItself)
{
    gateway.SetInbox({{"4915100001", "4917000000", "0", "filed", ""}});
    msg::CPollFiling filing(store.db());
    EXPECT_EQ(msg::PullInboxThread(*client, window, &filing), 1);
    const auto handed = window->MessagesWithId(msg::WM_WORKERRESULT);
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.back().wParam, msg::WR_INBOX_REPLY);
    // With a filing the window gets the PollFiled outcome in lParam and an empty byte buffer. The
    // reply itself has already been stored on the worker's thread.
    EXPECT_EQ(handed.back().lParam, static_cast<intptr_t>(msg::PollFiled::Filed));
    EXPECT_TRUE(handed.back().bytes.empty());
    EXPECT_EQ(store.Value("SELECT MESSAGE FROM tblInbox"), "filed");
}

// The poll's report pull asks the gateway only while a sent message waits for
// its report, which it looks up on its own connection.
TEST_F(PullTest, PollReportPullAsksOnlyWhileASentMessageWaits)
{
    struct Case {
        const char* name;
        const char* rows;
        int pulls;
    };
    // The cases share one store, so the rows of "every report in" are still present during "one
    // waits". A status of 1, 3 or NULL counts as answered; only status 0 makes the pull ask the
    // gateway.
    const Case cases[] = {
        {"no sent items", "", 0},
        {"every report in", "INSERT INTO tblSentItems(fkStatusId) VALUES(1), (3), (NULL);", 0},
        {"one waits", "INSERT INTO tblSentItems(fkStatusId) VALUES(0);", 1},
    };
    // The gateway counts every report request since the fixture started, so the expected total is
    // carried across cases.
    size_t pulls = 0;
    for (const Case& c : cases) {
        store.Exec(c.rows);
        EXPECT_EQ(msg::PullPendingDeliveryReportsThread(*client, store.db(), window), c.pulls) << c.name;
        pulls += c.pulls;
        EXPECT_EQ(gateway.RequestsTo(testsupport::kDlrPath).size(), pulls) << c.name;
    }
    // A store that was never opened cannot be queried for waiting rows. The pull then returns 0
    // and sends nothing.
    msg::CMessageDb closed(texts);
    EXPECT_EQ(msg::PullPendingDeliveryReportsThread(*client, closed, window), 0);
    EXPECT_EQ(gateway.RequestsTo(testsupport::kDlrPath).size(), pulls);
}

TEST_F(PullTest, FailedPullHandsNothingOver)
{
    msg::MessengerConfig config = msg::LoadConfig();
    // Nothing listens on an unused local port, so every connection is refused.
    config.port = testsupport::UnusedLocalPort();
    msg::CTcpIpClient refused(texts, log.get(), config, {});
    EXPECT_EQ(msg::PullInboxThread(refused, window), 0);
    EXPECT_EQ(msg::PullDeliveryReportsThread(refused, window), 0);
    // After a failed pull only status texts may reach the window, never an inbox or report reply.
    for (const auto& m : window->MessagesWithId(msg::WM_WORKERRESULT))
        EXPECT_EQ(m.wParam, msg::WR_STATUS_TEXT);
}

TEST(DeliveryReportFiling, StatusStoredUnderItsKeyIsFound)
{
    // DELIVERED has no text and SENT and NOT_SENT share one, so the status
    // table keeps those three under their keys; their reports must still
    // find them, while a key the table lacks still gives NULL.
    testsupport::TestDatabase store("SUBMITTED\tSubmitted\nSENT\tGone\nNOT_SENT\tGone\nNOT_DELIVERED\tLost\n");
    ASSERT_EQ(store.Value("SELECT STATUS FROM tblSentStatus WHERE PKID = 1"), "DELIVERED");
    ASSERT_EQ(store.Value("SELECT STATUS FROM tblSentStatus WHERE PKID = 2"), "SENT");
    store.Exec("INSERT INTO tblSentItems(`PKID`, `FROM`, `TO`, `MESSAGE`, `fkStatusId`, `STATUSTIME`) VALUES "
               "(5,'S','1','m',0,0),(6,'S','1','m',0,0),(7,'S','1','m',0,0),(8,'S','1','m',0,0);");
    const std::string reply = "HTTP/1.1 200 OK\r\n\r\n"
        "<dlr messageid=\"A:5\" sentdate=\"2024/01/01 00:00:00\" donedate=\"2024/01/01 00:00:01\" status=\"DELIVERED\"/>"
        "<dlr messageid=\"A:6\" sentdate=\"2024/01/01 00:00:00\" donedate=\"2024/01/01 00:00:01\" status=\"SENT\"/>"
        "<dlr messageid=\"A:7\" sentdate=\"2024/01/01 00:00:00\" donedate=\"2024/01/01 00:00:01\" status=\"NOT_DELIVERED\"/>"
        "<dlr messageid=\"A:8\" sentdate=\"2024/01/01 00:00:00\" donedate=\"2024/01/01 00:00:01\" status=\"NO_SUCH\"/>";
    EXPECT_TRUE(msg::ParseDeliveryReports(reply, store.db()));
    // The report's status is matched on tblSentStatus.STATUS. DELIVERED, SENT and NOT_DELIVERED
    // find ids 1, 2 and 3, and the unknown NO_SUCH leaves NULL.
    EXPECT_EQ(store.Rows("SELECT PKID, fkStatusId FROM tblSentItems ORDER BY PKID"),
              (std::vector<std::vector<std::string>>{{"5", "1"}, {"6", "2"}, {"7", "3"}, {"8", "NULL"}}));
}
