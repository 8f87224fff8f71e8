// Every writer and reader of both programs beside a long command on the
// command worker, and beside a reader that holds its read for 6 s: each write
// lands and is said to have landed only once committed, and none waits long.

#include "core/compose/QueueMessages.h"
#include "core/contacts/ContactSaver.h"
#include "core/db/BusyWait.h"
#include "core/db/MessageDb.h"
#include "core/gateway/PollFiling.h"
#include "core/query/SqlTable.h"
#include "core/send/OutboxStore.h"
#include "core/worker/StoreWorker.h"
#include "platform/text/Utf.h"
#include "service/data/SqliteDb.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::TestDatabase;

// Enough rows that the command runs well past every step below (measured at
// a million rows in bench/window_stall).
constexpr int kInboxRows = 400000;
// Generous: the waits measured are tens of milliseconds; the old single
// transaction of the command held every writer for seconds.
constexpr auto kShortWait = 1s;
// A writer of another program is not seen by the command, which ends its
// transaction for it only after its longest hold (kChunkHold, 1 s).
constexpr auto kOtherProgramWait = 2500ms;

std::string InboxReply(const std::string& text)
{
    return "{\"inboxMessages\":[{\"from\":\"4915100001\",\"to\":\"4917000000\",\"dataCoding\":\"0\","
           "\"messageText\":\"" + text + "\"}]}";
}

// What the window, the poll and the service each do on the store. Each says
// whether it reported success; the test checks what landed afterwards.
struct Step {
    const char* name;
    std::function<bool(TestDatabase&, msg::CPollFiling&)> run;
    const char* landed;   // a count that is 1 once the write committed; null for a read
    bool otherProgram = false;   // its waits are not seen, as another program's are not
};

const Step kSteps[] = {
    {"inbox filing",
     [](TestDatabase&, msg::CPollFiling& f) { return f.FileInbox(InboxReply("polled")) == msg::PollFiled::Filed; },
     "SELECT count(*) FROM tblInbox WHERE MESSAGE = 'polled'"},
    {"delivery-report filing",
     [](TestDatabase&, msg::CPollFiling& f) {
         return f.FileReports("<dlr messageid=\"APPID:7\" sentdate=\"2024/03/01 10:00:00\" "
                              "donedate=\"2024/03/01 10:01:40\" status=\"DELIVERED\" err=\"000\"/>")
                == msg::PollFiled::Filed;
     },
     "SELECT count(*) FROM tblSentItems WHERE PKID = 7 AND STATUSTIME IS NOT NULL"},
    {"composer Send",
     [](TestDatabase& t, msg::CPollFiling&) {
         const msg::RecipientRows rows{msg::RecipientRow{"+4915100002"}};
         msg::QueueRequest request;
         request.toOutbox = true;
         request.sender = "Shop";
         request.message = "queued";
         request.rows = &rows;
         return msg::QueueMessages(t.handle(), request).ok();
     },
     // The service's filing below may already have sent it.
     "SELECT count(*) FROM (SELECT MESSAGE FROM tblOutbox UNION ALL SELECT MESSAGE FROM tblSentItems) "
     "WHERE MESSAGE = 'queued'"},
    {"contact save",
     [](TestDatabase& t, msg::CPollFiling&) {
         msg::ContactRecord contact;
         contact.name = "Saved";
         contact.gsm = "+4915100003";
         return msg::CContactSaver(t.db(), 0, -1, "").Save(contact, false);
     },
     "SELECT count(*) FROM tblContact WHERE NAME = 'Saved'"},
    {"template save",
     [](TestDatabase& t, msg::CPollFiling&) {
         msg::TemplateRecord record{"Saved", "text"};
         return t.db().SaveTemplate(0, record, "") == msg::TemplateSave::Saved;
     },
     "SELECT count(*) FROM tblTemplates WHERE NAME = 'Saved'"},
    {"tree counters",
     [](TestDatabase& t, msg::CPollFiling&) {
         std::vector<msg::CMessageDb::TreeCounter> counters;
         return t.db().ReadTreeCounters(counters) && !counters.empty();
     },
     nullptr},
    {"a page of the list",
     [](TestDatabase& t, msg::CPollFiling&) {
         msg::SqlTable page;
         return page.Load(t.handle(), "SELECT * FROM vwi WHERE PKID > 1000 ORDER BY PKID LIMIT 40") && page.Rows() == 40;
     },
     nullptr},
    {"service filing",
     [](TestDatabase& t, msg::CPollFiling&) {
         svc::CSqliteDb service;
         if (!service.Open(t.path().string()))
             return false;
         msg::COutboxStore outbox(service.Handle());
         msg::OutboxBatch batch;
         if (!outbox.SelectBatch("app", batch) || batch.ids.empty())
             return false;
         std::vector<msg::SendResult> results;
         for (const auto id : batch.ids)
             results.push_back({2, id});
         msg::BatchFiling filing;
         return outbox.File(batch, results, filing) && filing.filed == static_cast<int>(batch.ids.size());
     },
     "SELECT count(*) FROM tblSentItems WHERE MESSAGE = 'from the service'", true},
};

class StoreWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(kInboxRows) +
                ") INSERT INTO tblInbox(PKID, `FROM`, `TO`, MESSAGE, SIZE, CODING, RECEIVEDTIME, ISNEW) "
                "SELECT i, '+49' || i, 'me', 'in ' || i, 4, 1, 1700000000 + i, 1 FROM n;"
                "INSERT INTO tblSentItems(PKID, `TO`, MESSAGE, fkStatusId) VALUES(7, '+7', 'waits', 0);"
                "INSERT INTO tblOutbox(`FROM`, `TO`, MESSAGE, SIZE, CODING) "
                "VALUES('Shop', '+4915100009', 'from the service', 16, 1);");
    }

    // Runs every step while `busy` says the blocker still runs; each is
    // timed, and each write is looked for once the blocker has ended.
    void RunSteps(const std::function<bool()>& busy, const std::function<void()>& end)
    {
        msg::CPollFiling filing(t_.db());
        std::vector<bool> reported;
        for (const Step& step : kSteps) {
            const auto start = Clock::now();
            {
                std::optional<msg::CWaitsUnseen> unseen;
                if (step.otherProgram)
                    unseen.emplace();
                reported.push_back(step.run(t_, filing));
            }
            const auto waited = Clock::now() - start;
            EXPECT_LT(waited, step.otherProgram ? kOtherProgramWait : kShortWait) << step.name;
            EXPECT_TRUE(reported.back()) << step.name << ": " << platform::Utf16ToUtf8(t_.db().LastError());
        }
        // Else the steps proved nothing: make the command longer.
        EXPECT_TRUE(busy()) << "the blocker ended before the last step";
        end();
        for (std::size_t i = 0; i < std::size(kSteps); ++i) {
            if (kSteps[i].landed != nullptr)
                EXPECT_EQ(t_.Value(kSteps[i].landed), reported[i] ? "1" : "0") << kSteps[i].name;
        }
    }

    TestDatabase t_;
};

TEST_F(StoreWaitTest, EveryWriteLandsBesideDeleteAllOnTheWorker)
{
    std::atomic<bool> ended{false};
    msg::CStoreWorker worker([&] { ended = true; });
    std::atomic<int> moved{-1};
    ASSERT_TRUE(worker.Start(t_.db(), true, [&](msg::CMessageDb* store) {
        moved = store ? store->MoveToDeletedItems("", 1) : -1;
    }));
    // The command has begun: its first rows have left the Inbox.
    sqlite3* look = nullptr;
    ASSERT_EQ(sqlite3_open(t_.path().c_str(), &look), SQLITE_OK);
    for (const auto until = Clock::now() + 30s; Clock::now() < until && !ended;) {
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(look, "SELECT count(*) FROM tblDeletedItems", -1, &count, nullptr);
        const bool begun = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) > 0;
        sqlite3_finalize(count);
        if (begun)
            break;
        std::this_thread::sleep_for(1ms);
    }
    sqlite3_close(look);
    RunSteps([&] { return !ended.load(); }, [&] { worker.Join(); });
    // The command moved exactly the rows it named: the message filed while
    // it ran stays in the Inbox.
    EXPECT_EQ(moved.load(), kInboxRows);
    EXPECT_EQ(t_.Value("SELECT count(*) FROM tblDeletedItems"), std::to_string(kInboxRows));
    EXPECT_EQ(t_.Value("SELECT group_concat(MESSAGE) FROM tblInbox"), "polled");
}

TEST_F(StoreWaitTest, EveryWriteLandsBesideAReaderHoldingItsRead)
{
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(t_.path().c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM tblInbox;", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto released = Clock::now() + 6s;
    RunSteps([&] { return Clock::now() < released; },
             [&] {
                 std::this_thread::sleep_until(released);
                 sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
                 sqlite3_close(reader);
             });
}

} // namespace
