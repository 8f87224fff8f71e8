// A result the gateway gave is filed onto the row it was sent from and no
// other, and a row whose result stays kept never goes out again: the
// client's send against a gateway that keeps a ledger of every message it
// took. The results are kept by a real run whose filing waits for another
// program's lock and which is cancelled meanwhile.

#include "GatewayFixture.h"

#include "core/db/MessageDb.h"
#include "core/gateway/StatusText.h"
#include "core/gateway/Workers.h"
#include "core/send/KeptFiling.h"
#include "core/send/KeptResults.h"
#include "tests/support/sqlite/StoreLockHolder.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

using namespace gwtest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kRows = 1000;

// Every message the gateway took, as text and message id.
std::vector<std::string> Ledger(const testsupport::FakeGateway& gateway)
{
    std::vector<std::string> out;
    for (const auto& batch : gateway.Batches())
        for (const auto& message : batch.messages)
            for (const auto& recipient : message.recipients)
                out.push_back(message.text + "|" + recipient.messageId);
    return out;
}

std::vector<msg::SendResult> KeptOf(const fs::path& file)
{
    msg::CKeptResults kept(file);
    std::vector<msg::SendResult> results;
    if (!kept.Open() || !kept.ReadAll(results))
        ADD_FAILURE() << kept.Error();
    return results;
}

class KeptRowTest : public SendWorkerTest {
protected:
    void SetUp() override
    {
        SendWorkerTest::SetUp();
        file_ = dirs.data() / "db.db";
    }

    void OpenOnDisk()
    {
        db_ = std::make_unique<msg::CMessageDb>(texts);
        ASSERT_TRUE(db_->Open(file_.string()));
    }

    // Puts `from` in place of the store, as a user copying a file over it
    // with the program closed; the results file beside it stays.
    void ReplaceStore(const fs::path& from)
    {
        db_.reset();
        for (const char* tail : {"-wal", "-shm"})
            fs::remove(file_.string() + tail);
        fs::copy_file(from, file_, fs::copy_options::overwrite_existing);
        OpenOnDisk();
    }

    void Exec(const std::string& sql)
    {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db_->Handle(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    }

    std::string Value(const std::string& sql)
    {
        const auto rows = db_->QueryRows(sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }

    bool Shown(const std::u16string& text) const
    {
        const auto shown = StatusTexts(*window);
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }

    bool ShownStartOf(const char16_t* key) const
    {
        const std::u16string pattern = Text(key);
        const std::u16string head = pattern.substr(0, pattern.find(u'%'));
        const auto shown = StatusTexts(*window);
        return std::any_of(shown.begin(), shown.end(), [&](const auto& t) { return t.rfind(head, 0) == 0; });
    }

    // A send whose filing meets another program's lock: the progress says
    // it waits for the store, and a cancel then ends the run at once,
    // leaving the reply's results kept. Returns how long the cancel took.
    std::chrono::milliseconds SendAndCancelWhileTheFilingWaits()
    {
        std::unique_ptr<testsupport::StoreLockHolder> writer;
        std::atomic<bool> struck{false};
        gateway.SetOnRequest([&](const testsupport::GatewayRequest&) {
            if (!struck.exchange(true))
                writer = std::make_unique<testsupport::StoreLockHolder>(file_, 7000);
        });
        std::thread send([&] { msg::SendOutboxThread(*client, *db_); });
        bool waiting = false;
        for (int i = 0; i < 300 && !waiting; ++i) {
            std::this_thread::sleep_for(50ms);
            waiting = ShownStartOf(u"TCP_WAIT_STORE");
        }
        EXPECT_TRUE(waiting) << "the send waiting for the store said nothing";
        const auto cancelled = std::chrono::steady_clock::now();
        client->Cancel();
        send.join();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelled);
        gateway.SetOnRequest({});
        writer.reset();
        client->ClearCancel();
        return took;
    }

    fs::path file_;
    std::unique_ptr<msg::CMessageDb> db_;
};

// A store put back from a backup hands out the ids it handed out before;
// another store moved in has rows of its own under them. Either way the
// kept results match none of the new rows.
struct ReplacedCase {
    const char* name;
    bool backup;   // the store as it was before the rows were written; else another store
};

class KeptResultsNameTheirRow : public KeptRowTest, public ::testing::WithParamInterface<ReplacedCase> { };

TEST_P(KeptResultsNameTheirRow, NewMessagesUnderTheSameIdsGoOutOnceAndAreFiledOnlyThen)
{
    store.CopyFileTo(file_);
    const fs::path backup = dirs.data() / "backup.db";   // an empty Outbox
    store.CopyFileTo(backup);
    OpenOnDisk();
    Exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) INSERT INTO "
         "tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) SELECT 'Shop', "
         "'49151' || printf('%07d', i), 'Old ' || i, 6, 1, 100, 1 FROM k;");
    const auto cancel = SendAndCancelWhileTheFilingWaits();
    EXPECT_LT(cancel, 5s);
    ASSERT_EQ(KeptOf(file_).size(), static_cast<std::size_t>(kRows)) << "the results were not kept";
    ASSERT_EQ(db_->CountTableRows("tblSentItems"), 0);

    testsupport::TestDatabase other;
    const fs::path moved = dirs.data() / "other.db";
    if (!GetParam().backup)
        other.Exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) INSERT INTO "
                   "tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) SELECT 'Shop', "
                   "'49152' || printf('%07d', i), 'New ' || i, 6, 1, 100, 1 FROM k;");
    other.CopyFileTo(moved);
    ReplaceStore(GetParam().backup ? backup : moved);
    if (GetParam().backup)
        Exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) INSERT INTO "
             "tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) SELECT 'Shop', "
             "'49152' || printf('%07d', i), 'New ' || i, 6, 1, 100, 1 FROM k;");
    ASSERT_EQ(Value("SELECT min(pkId) || '-' || max(pkId) FROM tblOutbox"), "1-1000") << "not the same ids";

    const std::size_t before = Ledger(gateway).size();
    EXPECT_EQ(msg::SendOutboxThread(*client, *db_), kRows);
    auto ledger = Ledger(gateway);
    ledger.erase(ledger.begin(), ledger.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(ledger.size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(std::set<std::string>(ledger.begin(), ledger.end()).size(), ledger.size()) << "accepted twice";
    EXPECT_TRUE(std::all_of(ledger.begin(), ledger.end(), [](const auto& m) { return m.rfind("New ", 0) == 0; }));
    // Filed only as they went out: every row of Sent Items is a new message.
    EXPECT_EQ(db_->CountTableRows("tblOutbox"), 0);
    EXPECT_EQ(Value("SELECT count(*) FROM tblSentItems WHERE `MESSAGE` LIKE 'New %'"), "1000");
    EXPECT_EQ(db_->CountTableRows("tblSentItems"), kRows);
    EXPECT_TRUE(Shown(msg::FormatInserts(Text(u"TCP_KEPT_UNMATCHED"), {u"1000", u"1"})));
    EXPECT_TRUE(KeptOf(file_).empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, KeptResultsNameTheirRow,
    ::testing::Values(ReplacedCase{"OlderStorePutBack", true}, ReplacedCase{"AnotherStoreMovedIn", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A row the filing cannot move, since its id already stands in Sent Items,
// went out once: it stays in the Outbox kept as accepted, every later run
// says which one and why, and none sends it again.
TEST_F(KeptRowTest, ARowWhoseIdStandsInSentItemsIsSentOnceAndNamed)
{
    store.CopyFileTo(file_);
    OpenOnDisk();
    Exec("INSERT INTO tblOutbox(`PKID`, `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) VALUES "
         "(7, 'Shop', '491510000007', 'Seven', 5, 1, 100, 1), (8, 'Shop', '491510000008', 'Eight', 5, 1, 100, 1);"
         "INSERT INTO tblSentItems(`PKID`, `FROM`, `TO`, `MESSAGE`) VALUES (7, 'old', '1', 'restored');");
    for (int run = 0; run < 3; ++run)
        msg::SendOutboxThread(*client, *db_);
    const auto ledger = Ledger(gateway);
    EXPECT_EQ(std::count(ledger.begin(), ledger.end(), "Seven|" + kAppId + ":7"), 1) << "the held row went out again";
    EXPECT_EQ(ledger.size(), 2u);
    EXPECT_EQ(Value("SELECT group_concat(pkId) FROM tblOutbox"), "7");
    EXPECT_EQ(Value("SELECT `MESSAGE` FROM tblSentItems WHERE pkId = 7"), "restored");
    const auto told = msg::FormatInserts(Text(u"TCP_ERR_FILING"), {u"1", u"7"});
    const auto shown = StatusTexts(*window);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), told), 3) << "a run did not say which row stays and why";
    const auto kept = KeptOf(file_);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].pkId, 7);

    // Once the row in Sent Items has gone, the kept result is filed.
    Exec("DELETE FROM tblSentItems WHERE pkId = 7;");
    const auto filed = msg::FileKeptResults(db_->Handle());
    EXPECT_EQ(filed.filing.filed, 1);
    EXPECT_EQ(db_->CountTableRows("tblOutbox"), 0);
    EXPECT_EQ(Value("SELECT `MESSAGE` FROM tblSentItems WHERE pkId = 7"), "Seven");
    EXPECT_EQ(Ledger(gateway).size(), 2u);
    EXPECT_TRUE(KeptOf(file_).empty());
}

// The client files what a run kept as it starts, on a thread of its own:
// the rows are in Sent Items before anything can move them, the main window
// is told, and the next send sends none of them again.
TEST_F(KeptRowTest, KeptResultsAreFiledAsTheClientStarts)
{
    store.CopyFileTo(file_);
    OpenOnDisk();
    Exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000) INSERT INTO "
         "tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) SELECT 'Shop', "
         "'49151' || printf('%07d', i), 'Text ' || i, 6, 1, 100, 1 FROM k;");
    SendAndCancelWhileTheFilingWaits();
    ASSERT_EQ(db_->CountTableRows("tblOutbox"), kRows);

    auto mainWindow = std::make_shared<testsupport::RecordingTarget>();
    EXPECT_EQ(msg::FileKeptResultsThread(texts, *db_, mainWindow), kRows);
    EXPECT_EQ(db_->CountTableRows("tblOutbox"), 0);
    EXPECT_EQ(db_->CountTableRows("tblSentItems"), kRows);
    const auto told = mainWindow->MessagesWithId(msg::WM_WORKERRESULT);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].lParam, msg::kSendOutcome);
    EXPECT_EQ(told[0].text, msg::FormatInserts(Text(u"TCP_EARLIER_FILED"), {u"1000"}));
    EXPECT_EQ(told[1].wParam, msg::WR_KEPT_FILED);
    EXPECT_EQ(told[1].lParam, kRows);
    EXPECT_TRUE(KeptOf(file_).empty());
    EXPECT_EQ(msg::SendOutboxThread(*client, *db_), 0);
    EXPECT_EQ(Ledger(gateway).size(), static_cast<std::size_t>(kRows));
}

// A results file an earlier version wrote names each row by its id alone:
// it is taken for the row that has the id only when that row is older than
// the file; a row made after it is a new message and goes out.
TEST_F(KeptRowTest, AnEarlierVersionsFileIsFiledOnlyOntoRowsOlderThanIt)
{
    store.CopyFileTo(file_);
    OpenOnDisk();
    const auto now = std::to_string(std::time(nullptr));
    Exec("INSERT INTO tblOutbox(`PKID`, `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) VALUES "
         "(1, 'Shop', '491510000001', 'Sent before', 5, 1, 100, 1), "
         "(2, 'Shop', '491510000002', 'Written after', 5, 1, " + now + " + 3600, 1);");
    // The earlier version's records: marker, status, row id, zero, CRC-32.
    std::string bytes;
    for (const std::int64_t id : {1, 2}) {
        struct {
            std::uint32_t marker = 0x52535851;
            std::int32_t status = 1;
            std::int64_t pkId;
            std::uint32_t zero = 0;
            std::uint32_t check = 0;
        } r;
        r.pkId = id;
        std::uint32_t c = 0xFFFFFFFFu;
        const auto* p = reinterpret_cast<const unsigned char*>(&r);
        for (std::size_t i = 0; i < 20; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        r.check = c ^ 0xFFFFFFFFu;
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    std::ofstream(msg::CKeptResults::FileOf(file_), std::ios::binary) << bytes;

    EXPECT_EQ(msg::SendOutboxThread(*client, *db_), 2);
    EXPECT_EQ(Ledger(gateway), std::vector<std::string>{"Written after|" + kAppId + ":2"});
    EXPECT_EQ(Value("SELECT group_concat(`MESSAGE`, ',') FROM (SELECT `MESSAGE` FROM tblSentItems ORDER BY pkId)"),
              "Sent before,Written after");
    EXPECT_TRUE(Shown(msg::FormatInserts(Text(u"TCP_KEPT_UNMATCHED"), {u"1", u"2"})));
}

} // namespace
