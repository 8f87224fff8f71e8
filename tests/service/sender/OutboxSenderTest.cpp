/*
 * Runs COutboxSender::SendOutbox against a fake gateway and a test SQLite store, and checks what
 * goes on the wire, what is moved from tblOutbox into tblSentItems, and what is logged. Each test
 * seeds the outbox and shapes the gateway's statuses, replies or request hook. It then runs one or
 * more rounds and reads back the gateway's recorded batches, the store's counts and the log lines.
 * Derived fixtures change the gateway config through extraConfig, which SetUp writes before the
 * sender loads its settings. Cases cover batching, request bytes, bad recipients, broken or odd
 * replies, stop requests, locks, full disks, refused logins and dead peers.
 */
#include "service/sender/OutboxSender.h"
#include "tests/service/LogLines.h"
#include "tests/support/TempDir.h"
#include "tests/support/db/TestDatabase.h"
#include "tests/support/gateway/FakeGateway.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/sqlite/FullStore.h"
#include "tests/support/sqlite/StoreLockHolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>

namespace {

using namespace svc;
using svctest::LogLines;
using testsupport::FakeGateway;

// Used both to build the account and to scan every log line for a leak.
constexpr const char* kPassword = "Secret42";

class OutboxSenderTest : public ::testing::Test {
protected:
    // extraConfig is called here, once the object is fully built, so a derived fixture's override
    // is the one used.
    void SetUp() override
    {
        gateway.WriteConfig(dirs.config(), "gateway.test", extraConfig());
        ASSERT_TRUE(db.Open(store.path().string())) << db.GetErrorText();
    }
    virtual std::string extraConfig() const { return ""; }

    // A null stop means the round is never asked to stop.
    COutboxSender MakeSender(const platform::PipeEvent* stop = nullptr)
    {
        return COutboxSender(db, LoadGatewaySettings(), [] { return GatewayAccount{"user1", kPassword, "APPID"}; },
                             log.Sink(), stop);
    }

    // Row i gets recipient '+3876' || (1000000 + i), e.g. i = 7 gives +38761000007, and a fixed
    // SIZE of 5. The text is spliced into the SQL literal as it is, so it must not contain a
    // single quote.
    void AddOutboxRows(int count, const std::string& text = "hello", int coding = 1)
    {
        store.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                   + std::to_string(count)
                   + ") INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `ISNEW`) "
                     "SELECT 'Shop', '+3876' || (1000000 + i), '" + text + "', 5, "
                   + std::to_string(coding) + ", 1 FROM n;");
    }

    void ExpectNoPasswordLogged() const
    {
        for (const auto& line : log.Lines())
            EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    }

    testsupport::IsolatedUserDirs dirs;
    // Before the gateway: a callback of the gateway's threads may set it
    // until the gateway has gone.
    platform::PipeEvent stop;
    FakeGateway gateway;
    testsupport::TestDatabase store;
    CSqliteDb db;
    LogLines log;
};

TEST_F(OutboxSenderTest, SendsInBatchesOfAThousandAndFilesEveryResult)
{
    // Numbers end in the same digit as i, so of 2500 rows 250 end in 7 and get status -13, and the
    // other 2250 get 2. At 1000 per batch that is 1000, 1000 and 500.
    AddOutboxRows(2500);
    gateway.SetSendStatus([](const testsupport::SentMessage&, const testsupport::SentRecipient& r)
                              -> std::optional<int> { return r.number.back() == '7' ? -13 : 2; });
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 2500);

    const auto batches = gateway.Batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].RecipientCount(), 1000u);
    EXPECT_EQ(batches[1].RecipientCount(), 1000u);
    EXPECT_EQ(batches[2].RecipientCount(), 500u);
    for (const auto& batch : batches) {
        EXPECT_TRUE(batch.wellFormed);
        EXPECT_EQ(batch.username, "user1");
        EXPECT_EQ(batch.password, kPassword);
        EXPECT_EQ(batch.clientAppId, "APPID");
        EXPECT_EQ(batch.applicationHash, "0E8A4E0F4D6B9502C5A6E5A5E2E4D4D27D7B7D68");
        // All rows share one text and one sender, so each batch carries one message element
        // listing all its recipients.
        ASSERT_EQ(batch.messages.size(), 1u);   // one text, one sender: one element
        EXPECT_EQ(batch.messages[0].recipients[0].messageId.rfind("APPID:", 0), 0u);
    }
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "0");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems"), "2500");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems WHERE fkStatusId = -13"), "250");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems WHERE fkStatusId = 2 AND SENTTIME > 0 "
                          "AND STATUSTIME > 0 AND `TO` LIKE '+3876%' AND `FROM` = 'Shop'"),
              "2250");
    ExpectNoPasswordLogged();

    // The batches overlap on the wire and in filing; their lines keep batch order.
    std::string order;
    // Each batch should log Connecting, then Sent, then the blank line ending its filing, before
    // the next batch's lines begin. For three batches that gives CSFCSFCSF.
    for (const auto& line : log.Lines()) {
        if (line == "Connecting...\r\n")
            order += 'C';
        else if (line.rfind("Sent ", 0) == 0)
            order += 'S';
        else if (line == "\r\n")
            order += 'F';   // the end of a batch's filing
    }
    EXPECT_EQ(order, "CSFCSFCSF");
}

TEST_F(OutboxSenderTest, RequestBytesOfTheSend)
{
    // Four rows with three distinct texts. The two 'a&b<c' rows share one message element, so the
    // batch has three elements.
    store.Exec("INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `CODING`) VALUES "
               "('Shop', '111', 'a&b<c', 1), ('Shop', '222', 'a&b<c', 1), "
               "('Shop', '333', 'unicode', 2), ('Shop', '444', 'odd', NULL);");
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 4);

    const auto requests = gateway.RequestsTo(testsupport::kSendPath);
    ASSERT_EQ(requests.size(), 1u);
    const auto& raw = requests[0].raw;
    // The head runs up to and including the blank line. Content-length must equal the size of what
    // follows it.
    const std::string head = raw.substr(0, raw.find("\r\n\r\n") + 4);
    const std::string body = raw.substr(head.size());
    EXPECT_EQ(head, "POST /api/v3/sendsms/xml HTTP/1.1\r\nHost: gateway.test\r\nAccept: */*\r\n"
                    "Connection: Keep-Alive\r\nUser-Agent: Solvane\r\nContent-Type: text/plain\r\n"
                    "Content-Encoding: UTF-8\r\nContent-length: "
                        + std::to_string(body.size()) + "\r\n\r\n");

    const auto batch = testsupport::ParseSendBody(body);
    ASSERT_EQ(batch.messages.size(), 3u);
    std::map<std::string, const testsupport::SentMessage*> byText;
    for (const auto& m : batch.messages)
        byText[m.text] = &m;
    ASSERT_TRUE(byText.count("a&b<c"));
    // The text is XML-escaped first and then URL-encoded: & becomes &amp; and then %26amp%3B.
    EXPECT_EQ(byText["a&b<c"]->rawText, "a%26amp%3Bb%26lt%3Bc");
    // Outbox coding 1 maps to data coding 0. Coding 2 and a NULL coding both map to 8.
    EXPECT_EQ(byText["a&b<c"]->dataCoding, 0);
    EXPECT_EQ(byText["a&b<c"]->recipients.size(), 2u);
    EXPECT_EQ(byText["unicode"]->dataCoding, 8);
    EXPECT_EQ(byText["odd"]->dataCoding, 8);
}

TEST_F(OutboxSenderTest, RecipientThatIsNotANumberIsSkippedAndLogged)
{
    // Six rows with pkIds 1 to 6. Only rows 1 (+38761) and 6 (0038761) are sent. The
    // markup-bearing row 2, the empty row 3, the NULL row 4 and the lone '+' of row 5 stay in the
    // outbox, which leaves 4 rows there.
    store.Exec("INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `CODING`) VALUES "
               "('Shop', '+38761', 'x', 1), ('Shop', '12\"><gsm messageid=\"evil:1\">9', 'x', 1), "
               "('Shop', '', 'x', 1), ('Shop', NULL, 'x', 1), ('Shop', '+', 'x', 1), "
               "('Shop', '0038761', 'x', 1);");
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 2);

    const auto batches = gateway.Batches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].RecipientCount(), 2u);
    EXPECT_EQ(batches[0].messages[0].recipients[0].number, "+38761");
    EXPECT_EQ(batches[0].messages[0].recipients[1].number, "0038761");
    // The markup in row 2's recipient never reaches the wire.
    EXPECT_EQ(gateway.Requests()[0].raw.find("evil"), std::string::npos);
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "4");
    EXPECT_TRUE(log.Contains("Skipping message 2: the recipient"));
    EXPECT_TRUE(log.Contains("Skipping message 4: the recipient"));
}

TEST_F(OutboxSenderTest, ChunkedReplyWithCutResultLinesIsFiledWhole)
{
    AddOutboxRows(40);
    testsupport::ReplyShape shape;
    // With 37-byte chunks, most result lines are split across reads. Every one must still be
    // parsed and filed.
    shape.chunkSize = 37;   // cuts most result lines
    gateway.SetShape(testsupport::kSendPath, shape);
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 40);
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems"), "40");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "0");
}

TEST_F(OutboxSenderTest, ReplyKeptOpenIsCompleteAtItsLength)
{
    AddOutboxRows(3);
    testsupport::ReplyShape shape;
    // The connection stays open after the reply. The sender must treat the reply as complete at
    // its Content-length; waiting for the close would instead end in the idle time-out line.
    shape.holdOpen = true;
    gateway.SetShape(testsupport::kSendPath, shape);
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 3);
    EXPECT_FALSE(log.Contains("No reply from the gateway"));
}

TEST_F(OutboxSenderTest, ABatchWithoutResultsEndsTheRound)
{
    // 1500 rows make two batches. No result comes back for the first, so the round ends there: the
    // remaining 500 are never sent and nothing is filed.
    AddOutboxRows(1500);
    gateway.SetSendStatus([](const auto&, const auto&) -> std::optional<int> { return std::nullopt; });
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 0);
    EXPECT_EQ(gateway.Batches().size(), 1u);
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "1500");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems"), "0");
}

TEST_F(OutboxSenderTest, ARowSentWithoutResultIsNotSentAgainInTheSameRound)
{
    // Recipient +38761000001 is row 1, in the first batch. It gets no result, so it stays in the
    // outbox. The second batch of 500 must not carry it again, which leaves 1499 filed.
    AddOutboxRows(1500);
    // The first recipient gets no result line; all the others do.
    gateway.SetSendStatus([](const auto&, const testsupport::SentRecipient& r) -> std::optional<int> {
        if (r.number == "+38761000001")
            return std::nullopt;
        return 2;
    });
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 1499);

    int timesSent = 0;
    for (const auto& batch : gateway.Batches())
        for (const auto& message : batch.messages)
            for (const auto& recipient : message.recipients)
                timesSent += recipient.number == "+38761000001";
    EXPECT_EQ(timesSent, 1);
    EXPECT_EQ(store.Value("SELECT group_concat(`TO`) FROM tblOutbox"), "+38761000001");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems"), "1499");
}

TEST_F(OutboxSenderTest, OnlyResultsForRowsOfTheBatchAreFiled)
{
    // Row 2 is not a number, so it is skipped and is not part of the batch.
    store.Exec("INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `CODING`) VALUES "
               "('Shop', '111', 'x', 1), ('Shop', 'not-a-number', 'x', 1);");
    testsupport::ReplyShape shape;
    // Three results. The first, for message 1, matches row 1 of the batch. The second, for message
    // 2, names a row that was not sent, so it is ignored and logged. The third repeats message 1,
    // yet only one row is filed for it.
    shape.body = "<results>\r\n"
                 "<result><status>0</status><messageid>APPID:1</messageid><destination>111"
                 "</destination></result>\r\n"
                 "<result><status>0</status><messageid>APPID:2</messageid><destination>1"
                 "</destination></result>\r\n"
                 "<result><status>0</status><messageid>APPID:1</messageid><destination>111"
                 "</destination></result>\r\n</results>\r\n";
    gateway.SetShape(testsupport::kSendPath, shape);
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 1);
    EXPECT_EQ(store.Value("SELECT group_concat(pkId) FROM tblSentItems"), "1");
    EXPECT_EQ(store.Value("SELECT group_concat(pkId) FROM tblOutbox"), "2");
    EXPECT_TRUE(log.Contains("Ignoring a result for message 2"));
}

TEST_F(OutboxSenderTest, ARowAlreadyInSentItemsStaysInTheOutbox)
{
    // pkId 1 already sits in tblSentItems. Filing row 1 fails, so that row stays in the outbox and
    // the older row keeps its TO. Row 2 is filed under its own pkId, and the round counts 1.
    store.Exec("INSERT INTO tblOutbox(`PKID`, `FROM`, `TO`, `MESSAGE`, `CODING`) VALUES "
               "(1, 'Shop', '111', 'x', 1), (2, 'Shop', '222', 'x', 1);"
               "INSERT INTO tblSentItems(`PKID`, `TO`) VALUES (1, 'older');");
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 1);
    EXPECT_EQ(store.Value("SELECT `TO` FROM tblSentItems WHERE pkId = 1"), "older");
    EXPECT_EQ(store.Value("SELECT group_concat(pkId) FROM tblOutbox"), "1");
    EXPECT_EQ(store.Value("SELECT `TO` FROM tblSentItems WHERE pkId = 2"), "222");
    EXPECT_TRUE(log.Contains("Cannot file message 1 in Sent Items"));
}

TEST_F(OutboxSenderTest, PasswordIsMaskedInTheSendingLine)
{
    AddOutboxRows(1);
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 1);
    bool shown = false;
    for (const auto& line : log.Lines())
        if (line.rfind("Sending: POST /api/v3/sendsms/xml", 0) == 0) {
            shown = true;
            EXPECT_NE(line.find("<password>********</password>"), std::string::npos);
        }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(log.Contains("Connecting...\r\n"));
    EXPECT_TRUE(log.Contains("Connected.\r\n"));
    ExpectNoPasswordLogged();
}

TEST_F(OutboxSenderTest, StopAfterTheRequestWasWrittenWaitsForTheReplyAndFilesIt)
{
    AddOutboxRows(1500);
    testsupport::ReplyShape shape;
    // The stop is set as soon as the first request arrives, and the reply is delayed 300 ms. The
    // sender must still read and file that batch's 1000 results, then send no second batch, which
    // leaves 500 rows.
    shape.delay = std::chrono::milliseconds(300);
    gateway.SetShape(testsupport::kSendPath, shape);
    gateway.SetOnRequest([this](const testsupport::GatewayRequest&) { stop.Set(); });
    auto sender = MakeSender(&stop);
    // What the gateway accepted is filed, not left to be sent again; no
    // further batch goes out.
    EXPECT_EQ(sender.SendOutbox(), 1000);
    EXPECT_EQ(gateway.Batches().size(), 1u);
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "500");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems"), "1000");
}

TEST_F(OutboxSenderTest, LockHeldPastTheBusyTimeOutDelaysTheRoundAndLosesNothing)
{
    AddOutboxRows(10);
    const auto start = std::chrono::steady_clock::now();
    {
        // Another program writes the store longer than the busy time-out
        // (the store can still be opened and read meanwhile).
        testsupport::StoreLockHolder writer(store.path(), 6000, false);
        ASSERT_TRUE(writer.Taken());
        auto sender = MakeSender();
        EXPECT_EQ(sender.SendOutbox(), 10);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6000))
        << "the round did not wait for the lock";
    EXPECT_FALSE(log.Contains("database is locked"));
    EXPECT_EQ(gateway.SentMessageIds().size(), 10u);
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "0");
}

TEST_F(OutboxSenderTest, FullDiskSendsNothingAndIsLogged)
{
    AddOutboxRows(10);
    // Caps the store at its current size, so the sender's write to the outbox before sending
    // fails. No request goes out, and the log names the reason.
    ASSERT_TRUE(testsupport::HoldAtCurrentSize(db.Handle()));
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 0);
    EXPECT_TRUE(gateway.Requests().empty());
    EXPECT_TRUE(log.Contains("The disk of the message database is full; the send has stopped "
                             "(Cannot write the outbox: database or disk is full).\r\n"));
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "10");

    // With room again, every message goes out once.
    ASSERT_TRUE(testsupport::LiftSizeLimit(db.Handle()));
    EXPECT_EQ(sender.SendOutbox(), 10);
    const auto sent = gateway.SentMessageIds();
    EXPECT_EQ(sent.size(), 10u);
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), 10u);
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "0");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems"), "10");
}

TEST_F(OutboxSenderTest, DiskThatFillsDuringTheRoundLetsOutNoBatchThatCannotBeFiled)
{
    // A 16 MiB file system holds the copy of the store. On the first request, only 1 MiB of room
    // is left.
    testsupport::SmallFileSystem disk(16 * 1024 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    AddOutboxRows(2500);
    const auto file = disk.path() / "db.db";
    store.CopyFileTo(file);
    CSqliteDb onDisk;
    ASSERT_TRUE(onDisk.Open(file.string())) << onDisk.GetErrorText();
    const auto count = [&onDisk](const char* table) {
        return onDisk.QueryRows(std::string("SELECT count(*) FROM ") + table).at(0).at(0);
    };
    // Once the first batch is on the wire, room is left for its filing and
    // for the check of one more batch alone, not for both.
    std::atomic<bool> filled{false};
    // exchange makes the fill happen once, even though the hook runs for each request.
    gateway.SetOnRequest([&](const testsupport::GatewayRequest&) {
        if (!filled.exchange(true))
            EXPECT_TRUE(disk.FillLeaving(1024 * 1024));
    });
    COutboxSender sender(onDisk, LoadGatewaySettings(), [] { return GatewayAccount{"user1", kPassword, "APPID"}; },
                         log.Sink(), nullptr);
    // The first batch's 1000 results are filed. The check before a second batch then meets the
    // full disk, so that batch never goes out.
    EXPECT_EQ(sender.SendOutbox(), 1000);
    EXPECT_EQ(gateway.Batches().size(), 1u) << "a batch went out that might not be filed";
    EXPECT_TRUE(log.Contains("The disk of the message database is full; the send has stopped "
                             "(Cannot write the outbox: No space left on device).\r\n"));
    EXPECT_EQ(count("tblSentItems"), "1000");

    // With room back, the remaining 1500 go in a second round, and 2500 unique ids are accepted in
    // all.
    disk.Unfill();
    EXPECT_EQ(sender.SendOutbox(), 1500);
    gateway.SetOnRequest({});
    const auto sent = gateway.SentMessageIds();
    EXPECT_EQ(sent.size(), 2500u);
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), 2500u);
    EXPECT_EQ(count("tblOutbox"), "0");
    EXPECT_EQ(count("tblSentItems"), "2500");
}

TEST_F(OutboxSenderTest, GatewayThatClosesWithoutAReplyEndsTheRoundAfterOneBatch)
{
    AddOutboxRows(2500);
    // The gateway reads the request and closes with nothing sent. No results are filed, the round
    // ends after one batch, and all 2500 rows stay.
    testsupport::ReplyShape nothing;
    nothing.cutAfter = 0;   // the request is read, the connection closed
    gateway.SetShape(testsupport::kSendPath, nothing);
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 0);
    EXPECT_EQ(gateway.Batches().size(), 1u);
    EXPECT_TRUE(log.Contains("No results were filed for this batch (no reply); its messages stay in the outbox.\r\n"));
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "2500");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems"), "0");
}

TEST_F(OutboxSenderTest, RefusedLoginIsLoggedWithTheGatewaysStatusAndNoSecret)
{
    AddOutboxRows(1500);
    // The gateway's account no longer matches the sender's password. Its status, as quoted in the
    // expected log line, must be logged without the secret, and the remaining 500 rows are never
    // batched.
    gateway.SetAccount("user1", "another password");
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 0);
    EXPECT_EQ(gateway.Batches().size(), 1u);
    EXPECT_TRUE(log.Contains("No results were filed for this batch (gateway status -5); its messages stay in the outbox.\r\n"));
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "1500");
    ExpectNoPasswordLogged();
}

TEST_F(OutboxSenderTest, ReplyWithoutStatusCodesIsLoggedWithItsStatusLine)
{
    AddOutboxRows(3);
    testsupport::ReplyShape shape;
    // A 503 reply whose body has no status codes is logged starting from its HTTP status line.
    shape.httpStatus = 503;
    shape.body = "busy";
    gateway.SetShape(testsupport::kSendPath, shape);
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 0);
    bool logged = false;
    for (const auto& line : log.Lines())
        logged |= line.rfind("No results were filed for this batch (HTTP/1.1 503", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST_F(OutboxSenderTest, DeadGatewayLeavesTheRowsWaiting)
{
    // Writing the config again after SetUp takes effect because MakeSender loads the settings
    // afterwards. The unused port makes the connect fail, and all 3 rows stay.
    gateway.WriteConfig(dirs.config(), "gateway.test",
                        "port = " + std::to_string(testsupport::UnusedLocalPort()));
    AddOutboxRows(3);
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 0);
    EXPECT_TRUE(log.Contains("Could not connect.\r\n"));
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "3");
}

TEST_F(OutboxSenderTest, EmptyOutboxSendsNothing)
{
    // With an empty outbox, not even a connection request reaches the gateway.
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 0);
    EXPECT_TRUE(gateway.Requests().empty());
}

class SlowGatewayTest : public OutboxSenderTest {
protected:
    // A short idle time-out keeps the stalled-reply test quick, and it is the figure the log line
    // names.
    std::string extraConfig() const override { return "idle_timeout_ms = 300"; }
};

TEST_F(SlowGatewayTest, SilentGatewayTimesOutAndKeepsTheRows)
{
    AddOutboxRows(2);
    testsupport::ReplyShape shape;
    // The gateway sends 20 bytes and then nothing, so the idle time-out ends the reply partway
    // through.
    shape.stallAfter = 20;
    gateway.SetShape(testsupport::kSendPath, shape);
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 0);
    // The gateway did answer: its reply was cut off by the time-out.
    EXPECT_TRUE(log.Contains("The reply of the gateway did not arrive whole within 300 ms; it broke off after 20 bytes.\r\n"));
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "2");
}

class SmallReplyLimitTest : public OutboxSenderTest {
protected:
    // Replies larger than 4096 bytes are refused.
    std::string extraConfig() const override { return "max_reply_bytes = 4096"; }
};

TEST_F(SmallReplyLimitTest, ReplyLongerThanTheLimitIsRefusedAndKeepsTheRows)
{
    AddOutboxRows(2);
    testsupport::ReplyShape shape;
    // A 64 KiB body held open is well past the limit. It is refused unread, and both rows stay in
    // the outbox.
    shape.body = std::string(64 * 1024, 'x');
    shape.holdOpen = true;
    gateway.SetShape(testsupport::kSendPath, shape);
    auto sender = MakeSender();
    EXPECT_EQ(sender.SendOutbox(), 0);
    EXPECT_TRUE(log.Contains("The reply is larger than 4096 bytes and was not read.\r\n"));
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblOutbox"), "2");
}

} // namespace
