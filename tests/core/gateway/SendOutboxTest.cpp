// The Outbox send worker against the fake gateway and a real database.

#include "GatewayFixture.h"

#include "core/send/SendResults.h"
#include "core/gateway/StatusText.h"
#include "core/gateway/Workers.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <set>
#include <thread>

using namespace gwtest;
using testsupport::ReplyShape;

namespace {

using SendOutboxTest = SendWorkerTest;

// "APPID:17" -> 17
std::int64_t IdOf(const std::string& messageId)
{
    // Given "APPID:17", find returns 5 and the number starts at 6. With no colon, npos + 1 wraps
    // to 0, so the whole string is parsed, and stoll throws if it does not begin with a number.
    return std::stoll(messageId.substr(messageId.find(':') + 1));
}

} // namespace

TEST_F(SendOutboxTest, EmptyOutboxSendsNothingAndEndsWithDone)
{
    // The run reports exactly one WR_DONE and opens no connection to the gateway.
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 0);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].wParam, msg::WR_DONE);
    EXPECT_TRUE(gateway.Requests().empty());
}

TEST_F(SendOutboxTest, RowsGoInBatchesOfAThousandAndAreFiledWithTheirStatus)
{
    AddRows(2500);
    // Each row's status is its message id modulo 3, so a correct filing leaves fkStatusId = PKID %
    // 3. That is what the count query further down checks.
    gateway.SetSendStatus([](const testsupport::SentMessage&, const testsupport::SentRecipient& r) {
        return std::optional<int>(static_cast<int>(IdOf(r.messageId) % 3));
    });
    ReplyShape chunked;   // chunk boundaries fall inside result lines
    // 37-byte chunks split result lines mid-element, so the reader has to join chunks before
    // parsing.
    chunked.chunkSize = 37;
    gateway.SetShape(testsupport::kSendPath, chunked);

    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 2500);

    const auto batches = gateway.Batches();
    // 2500 rows at 1000 recipients per request give requests of 1000, 1000 and 500.
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].RecipientCount(), 1000u);
    EXPECT_EQ(batches[1].RecipientCount(), 1000u);
    EXPECT_EQ(batches[2].RecipientCount(), 500u);
    for (const auto& b : batches) {
        EXPECT_EQ(b.username, kUser);
        EXPECT_EQ(b.password, kPassword);
        EXPECT_EQ(b.clientAppId, kAppId);
        EXPECT_EQ(b.applicationHash, "0E8A4E0F4D6B9502C5A6E5A5E2E4D4D27D7B7D68");
    }
    EXPECT_EQ(Count("tblOutbox"), 0);
    EXPECT_EQ(Count("tblSentItems"), 2500);
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems WHERE fkStatusId = PKID % 3 AND SENTTIME > 0 "
                          "AND STATUSTIME = SENTTIME AND `CONTACT` = 'Contact ' || PKID AND BATCH = 'B1'"),
              "2500");

    const auto reports = Reports();
    // The expected sequence is WR_SEND_STARTED carrying the batch count 3, then one WR_BATCH_NEXT
    // per batch with lParam 0, 1 and 2, then WR_DONE: five reports in all.
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0].wParam, msg::WR_SEND_STARTED);
    EXPECT_EQ(reports[0].lParam, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reports[1 + i].wParam, msg::WR_BATCH_NEXT);
        EXPECT_EQ(reports[1 + i].lParam, i);
    }
    EXPECT_EQ(reports[4].wParam, msg::WR_DONE);
}

TEST_F(SendOutboxTest, RequestGoesOutByteForByteWithOneElementPerText)
{
    // Rows 1 and 2 share sender and text, so they are expected in one <message> with two <gsm>
    // recipients; row 3 gets its own. CODING 2 goes out as datacoding 8, CODING 1 as datacoding 0.
    store.Exec("INSERT INTO tblOutbox(`PKID`, `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`) VALUES "
               "(1, 'Shop & Co', '4915112345', 'a&b<c>\xC3\xA9', 14, 2, 'x'),"
               "(2, 'Shop & Co', '4915167890', 'a&b<c>\xC3\xA9', 14, 2, 'x'),"
               "(3, 'Shop', '4915100000', 'plain', 5, 1, 'x');");
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 3);
    const auto requests = gateway.RequestsTo(testsupport::kSendPath);
    ASSERT_EQ(requests.size(), 1u);
    // In sender and text, & and < become entities first and the result is then URL-encoded. > is
    // only URL-encoded, as %3E, and é stays as its two UTF-8 bytes, %C3%A9.
    const std::string body =
        "XML=\"<SMS><authentication><username>user%201</username><password>" + kPasswordInDocument
        + "</password></authentication><clientappid>" + kAppId
        + "</clientappid><applicationhash>0E8A4E0F4D6B9502C5A6E5A5E2E4D4D27D7B7D68</applicationhash>"
          "<message>\r\n\t<sender>Shop</sender>\r\n\t<text>plain</text>\r\n\t<datacoding>0</datacoding>\r\n"
          "\t<recipients><gsm messageid=\""
        + kAppId
        + ":3\">4915100000</gsm></recipients>\r\n\t<nopush>1</nopush>\r\n\t<type>LongSMS</type>\r\n</message>\r\n\r\n"
          "<message>\r\n\t<sender>Shop%20%26amp%3B%20Co</sender>\r\n\t<text>a%26amp%3Bb%26lt%3Bc%3E%C3%A9</text>\r\n"
          "\t<datacoding>8</datacoding>\r\n\t<recipients><gsm messageid=\""
        + kAppId + ":1\">4915112345</gsm><gsm messageid=\"" + kAppId
        + ":2\">4915167890</gsm></recipients>\r\n\t<nopush>1</nopush>\r\n\t<type>LongSMS</type>\r\n</message>\r\n"
          "\r\n</SMS>\"";
    // Content-length must equal the byte count of the encoded body, which is why it is computed
    // from body.size().
    const std::string expected = "POST /api/v3/sendsms/xml HTTP/1.1\r\nHost: " + kGatewayHost
                                 + "\r\nAccept: */*\r\nConnection: Keep-Alive\r\n" + kUserAgent
                                 + "Content-Type: text/plain\r\nContent-Encoding: UTF-8\r\nContent-length: "
                                 + std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(requests[0].raw, expected);
    const auto batch = gateway.Batches().at(0);
    // The fake gateway decodes the text back to the row's original, confirming that the encoding
    // round-trips.
    EXPECT_EQ(batch.messages.at(1).text, "a&b<c>\xC3\xA9");
}

TEST(SendEscaping, TextIsEscapedThenUrlEncoded)
{
    // "<&lt;" shows that an ampersand already in the text is escaped again, so the entity &lt; is
    // sent as &amp;lt;. "> x" shows that a space becomes %20.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a&b<c>\xC3\xA9", "a%26amp%3Bb%26lt%3Bc%3E%C3%A9"},
        {"&&", "%26amp%3B%26amp%3B"},
        {"<&lt;", "%26lt%3B%26amp%3Blt%3B"},
        {"> x", "%3E%20x"},
    };
    for (const auto& [text, encoded] : cases) {
        msg::MessageGroup g{"S", "", text, "1"};
        const std::string body = msg::BuildSendBody({}, {g}).Wire();
        EXPECT_NE(body.find("<text>" + encoded + "</text>"), std::string::npos) << text;
    }
}

TEST_F(SendOutboxTest, CancelAtTheSecondBatchLosesNothingAndSendsNothingTwice)
{
    AddRows(2500);
    // WR_BATCH_NEXT is answered with 1 only when lParam is 1 and with 0 otherwise. Every other
    // report is answered with 1.
    window->SetAnswer([](const msg::WindowMessage& m) -> intptr_t {
        return m.wParam == msg::WR_BATCH_NEXT ? m.lParam == 1 : 1;
    });
    msg::SendOutboxThread(*client, store.db());
    EXPECT_EQ(gateway.Batches().size(), 1u);
    // Only the first batch was sent and filed. The other 1500 rows stay in the Outbox, and no row
    // is lost or present in both tables.
    EXPECT_EQ(Count("tblSentItems"), 1000);
    EXPECT_EQ(Count("tblOutbox"), 1500);
    EXPECT_EQ(Reports().back().wParam, msg::WR_DONE);
}

TEST_F(SendOutboxTest, CancelRightAfterTheRequestWasWrittenFilesItsResults)
{
    AddRows(2500);
    ReplyShape slow;
    slow.delay = std::chrono::milliseconds(300);
    // Only the second send request gets a 300 ms delay, so the cancel below lands while that
    // batch's reply is still pending.
    gateway.SetShapeFn([slow](const testsupport::GatewayRequest& r) -> std::optional<ReplyShape> {
        if (r.path == testsupport::kSendPath && r.indexOnPath == 1)
            return slow;
        return std::nullopt;
    });
    gateway.SetOnRequest([this](const testsupport::GatewayRequest& r) {
        // The cancel is made from the gateway's thread after it has read the second request, as a
        // cancel from the dialog would arrive.
        if (r.indexOnPath == 1)
            client->Cancel();   // the progress dialog's Cancel, from another thread
    });
    // The gateway has the second batch: its results are awaited and filed, so
    // the Outbox keeps nothing the gateway accepted.
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 2000);
    // The third batch never goes out, but the second one's results are still read and filed,
    // giving 2000 filed and 500 left.
    EXPECT_EQ(gateway.Batches().size(), 2u);
    EXPECT_EQ(Count("tblSentItems"), 2000);
    EXPECT_EQ(Count("tblOutbox"), 500);
    EXPECT_EQ(Reports().back().wParam, msg::WR_DONE);
}

TEST_F(SendOutboxTest, RowWithoutResultIsNotSentAgainInTheSameRun)
{
    AddRows(2500);
    // Row 7 gets no result line; every other row does.
    gateway.SetSendStatus([](const testsupport::SentMessage&, const testsupport::SentRecipient& r) {
        // Row 7 gets no result line, so it cannot be moved to the sent items and must stay in the
        // Outbox.
        return IdOf(r.messageId) == 7 ? std::nullopt : std::optional<int>(2);
    });
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 2499);
    const auto sent = gateway.SentMessageIds();
    EXPECT_EQ(sent.size(), 2500u);
    // All 2500 ids reach the gateway exactly once. Row 7 is not put into a later batch of the same
    // run even though it is still in the Outbox.
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), 2500u);   // every row went out once
    EXPECT_EQ(store.Value("SELECT group_concat(pkId) FROM tblOutbox"), "7");
    EXPECT_EQ(Count("tblSentItems"), 2499);
}

TEST_F(SendOutboxTest, GatewayThatClosesWithoutAReplyEndsTheRunAfterOneBatch)
{
    AddRows(2500);
    ReplyShape nothing;
    // A cutAfter of 0 makes the gateway read the request and close without sending a byte back.
    nothing.cutAfter = 0;   // the request is read, the connection closed
    gateway.SetShape(testsupport::kSendPath, nothing);
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 0);
    EXPECT_EQ(gateway.Batches().size(), 1u);
    EXPECT_EQ(Count("tblOutbox"), 2500);
    EXPECT_EQ(Count("tblSentItems"), 0);
    const auto texts = StatusTexts(*window);
    EXPECT_NE(std::find(texts.begin(), texts.end(), Text(u"TCP_ERR_NOREPLY") + u"\n"), texts.end());
    const std::u16string downloaded = Text(u"TCP_BYTESDOWNLOADED");
    // A reply that never came must not also be reported as zero bytes downloaded.
    for (const auto& t : texts)
        EXPECT_NE(t, msg::FormatInserts(downloaded, {u"0"}) + u"\n");
    EXPECT_EQ(Reports().back().wParam, msg::WR_DONE);
}

TEST_F(SendOutboxTest, ReplyWithoutResultsEndsTheRunAndSaysWhatTheGatewayAnswered)
{
    AddRows(2500);
    // With the wrong password every send is refused, so the first batch gets no results and the
    // run stops there.
    gateway.SetAccount(kUser, "another password");   // every send is answered 401
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 0);
    EXPECT_EQ(gateway.Batches().size(), 1u);
    EXPECT_EQ(Count("tblOutbox"), 2500);
    // The fake gateway refuses the login as the gateway does: 401 with status -5.
    const auto texts = StatusTexts(*window);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        msg::FormatInserts(Text(u"TCP_ERR_NOTFILED"), {u"gateway status -5"})),
              texts.end());
}

TEST_F(SendOutboxTest, OnlyResultsOfThisBatchAndApplicationAreFiled)
{
    AddRows(3);
    // A row with PKID 3 already in the sent items makes filing row 3's result collide. The
    // existing row must keep its old sender.
    store.Exec("INSERT INTO tblSentItems(`PKID`, `FROM`, `TO`, `MESSAGE`) VALUES (3, 'old', '1', 'old');");
    ReplyShape reply;
    // Only the result for row 2 can be filed. OTHERAPP belongs to another application, 3 collides,
    // 99 matches no row, and the last result line for row 1 has no closing '>', so row 1 stays in
    // the Outbox.
    reply.body = "<results>\r\n<result><status>1</status><messageid>OTHERAPP:1</messageid><destination>1</destination>"
                 "</result>\r\n<result><status>2</status><messageid>"
                 + kAppId + ":2</messageid><destination>491510000002</destination></result>\r\n"
                 "<result><status>2</status><messageid>" + kAppId + ":3</messageid><destination>4</destination></result>\r\n"
                 "<result><status>2</status><messageid>" + kAppId + ":99</messageid><destination>4</destination></result>\r\n"
                 "<result><status>2</status><messageid>" + kAppId + ":1</messageid><destination>4</destination></result\r\n";
    gateway.SetShape(testsupport::kSendPath, reply);
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 1);
    EXPECT_EQ(store.Value("SELECT group_concat(PKID) FROM tblOutbox"), "1,3");
    EXPECT_EQ(store.Value("SELECT fkStatusId FROM tblSentItems WHERE PKID = 2"), "2");
    EXPECT_EQ(store.Value("SELECT `FROM` FROM tblSentItems WHERE PKID = 3"), "old");
    const auto texts = StatusTexts(*window);
    // The filing problem is reported as TCP_ERR_FILING with the inserts "1" and "3".
    EXPECT_NE(std::find(texts.begin(), texts.end(), msg::FormatInserts(Text(u"TCP_ERR_FILING"), {u"1", u"3"})),
              texts.end());
}

TEST_F(SendOutboxTest, BusyClientRefusesToStartAndStillReportsDone)
{
    AddRows(5);
    // Held by the callback: the gateway's thread may still run it as the test ends.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool inside = false, release = false;
    };
    // The gate is shared with the callback rather than owned by the test, so it lives as long as
    // the gateway thread may still use it.
    auto gate = std::make_shared<Gate>();
    gateway.SetOnRequest([gate](const testsupport::GatewayRequest&) {
        std::unique_lock lock(gate->m);
        gate->inside = true;
        gate->cv.notify_all();
        // The 20-second limits keep a stuck test from hanging forever if the other side never
        // signals.
        gate->cv.wait_for(lock, std::chrono::seconds(20), [&] { return gate->release; });
    });
    auto other = std::make_shared<testsupport::RecordingTarget>();
    // This inbox pull holds the client inside its request until the gate is released, which makes
    // the client busy for the send below.
    std::thread pull([&] { msg::PullInboxThread(*client, other); });
    {
        std::unique_lock lock(gate->m);
        ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(20), [&] { return gate->inside; }));
    }
    EXPECT_TRUE(client->IsBusy());
    // A busy client makes the send return 0 at once. It still sends WR_DONE and touches neither
    // the gateway's send path nor the Outbox.
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 0);
    {
        std::lock_guard lock(gate->m);
        gate->release = true;
    }
    gate->cv.notify_all();
    pull.join();
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].wParam, msg::WR_DONE);
    EXPECT_TRUE(gateway.RequestsTo(testsupport::kSendPath).empty());
    EXPECT_EQ(Count("tblOutbox"), 5);
}
