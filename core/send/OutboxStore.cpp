#include "core/send/OutboxStore.h"

#include "core/db/Statement.h"
#include "core/db/Transaction.h"

#include <sqlite3.h>

#include <ctime>
#include <unordered_set>

namespace msg {
namespace {

constexpr const char* kSelectHead =
    "SELECT `FROM`, group_concat('<gsm messageid=\"' || ?1 || ':' || pkId || '\">' || `TO` || '</gsm>', '') AS `TO`, "
    "`MESSAGE`, `BATCH`, `CODING`, group_concat(pkId) AS `IDS` "
    "FROM (SELECT * FROM tblOutbox WHERE pkId NOT IN (SELECT value FROM json_each(?2)) ";
constexpr const char* kSelectTail =
    "ORDER BY message, pkId LIMIT 0, ?3) GROUP BY `FROM`, `MESSAGE`, `BATCH`, `CODING`;";

// A write of the rows that changes nothing in them.
constexpr const char* kMarkInFlight =
    "UPDATE tblOutbox SET `ISNEW` = `ISNEW` WHERE pkId IN (SELECT value FROM json_each(?1));";

// ?2 is the filing time, taken once for the batch rather than once per row and column.
constexpr const char* kCopyToSentItems =
    "INSERT OR IGNORE INTO tblSentItems(`PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
    "`SENTTIME`, `FKSTATUSID`, `STATUSTIME`) SELECT o.`PKID`, o.`FROM`, o.`TO`, o.`CONTACT`, o.`MESSAGE`, "
    "o.`SIZE`, o.`CODING`, o.`BATCH`, ?2, r.value ->> 1, ?2 "
    "FROM json_each(?1) AS r JOIN tblOutbox AS o ON o.pkId = r.value ->> 0";
constexpr const char* kReturningCopied = " RETURNING `PKID`;";
constexpr const char* kRemoveCopied = "DELETE FROM tblOutbox WHERE pkId IN (SELECT value FROM json_each(?1));";
constexpr const char* kStillWaiting =
    "SELECT pkId FROM tblOutbox WHERE pkId IN (SELECT r.value ->> 0 FROM json_each(?1) AS r) ORDER BY pkId;";

// Leaves a statement kept across batches reset, so that it holds no lock
// and no read of the file between its uses.
class CResetOnExit {
public:
    explicit CResetOnExit(CStatement& statement) : statement_(statement) {}
    ~CResetOnExit() { statement_.Reset(); }
    CResetOnExit(const CResetOnExit&) = delete;
    CResetOnExit& operator=(const CResetOnExit&) = delete;

private:
    CStatement& statement_;
};

template <typename Ids>
std::string JsonList(const Ids& ids)
{
    std::string json = "[";
    for (const auto id : ids) {
        if (json.size() > 1)
            json += ',';
        json += std::to_string(id);
    }
    return json + "]";
}

void AddIds(const std::string& list, std::vector<std::int64_t>& ids)
{
    for (std::size_t pos = 0; pos < list.size();) {
        auto comma = list.find(',', pos);
        if (comma == std::string::npos)
            comma = list.size();
        ids.push_back(std::stoll(list.substr(pos, comma - pos)));
        pos = comma + 1;
    }
}

} // namespace

COutboxStore::COutboxStore(sqlite3* db, std::string rowRule) : db_(db), rowRule_(std::move(rowRule)) {}

COutboxStore::~COutboxStore() = default;

bool COutboxStore::Fail(const char* what)
{
    error_ = std::string(what) + ": " + sqlite3_errmsg(db_);
    return false;
}

bool COutboxStore::Ready(CStatement& statement, const std::string& sql)
{
    return statement || statement.Prepare(db_, sql) == SQLITE_OK;
}

long long COutboxStore::CountWaiting()
{
    CStatement count;
    const std::string sql = "SELECT count(*) FROM tblOutbox" + (rowRule_.empty() ? "" : " WHERE " + rowRule_) + ";";
    if (count.Prepare(db_, sql) != SQLITE_OK || count.Step() != SQLITE_ROW) {
        Fail("Cannot read the outbox");
        return -1;
    }
    return count.ColumnInt64(0);
}

bool COutboxStore::SelectBatch(const std::string& appId, OutboxBatch& batch)
{
    batch = OutboxBatch{};
    if (!Ready(select_, kSelectHead + (rowRule_.empty() ? "" : "AND " + rowRule_ + " ") + kSelectTail))
        return Fail("Cannot read the outbox");
    CResetOnExit reset(select_);
    select_.BindText(1, appId);
    select_.BindText(2, JsonList(excluded_));
    select_.BindInt64(3, kSendBatchSize);
    int rc;
    while ((rc = select_.Step()) == SQLITE_ROW) {
        MessageGroup g;
        g.sender = select_.ColumnText(0);
        g.recipients = select_.ColumnText(1);
        g.text = select_.ColumnText(2);
        g.coding = select_.ColumnText(4);
        AddIds(select_.ColumnText(5), batch.ids);
        batch.groups.push_back(std::move(g));
    }
    if (rc != SQLITE_DONE)
        return Fail("Cannot read the outbox");
    return true;
}

bool COutboxStore::MarkInFlight(const OutboxBatch& batch)
{
    CTransaction transaction(db_);
    if (!transaction.Begun() || !Ready(mark_, kMarkInFlight))
        return Fail("Cannot write the outbox");
    CResetOnExit reset(mark_);
    mark_.BindText(1, JsonList(batch.ids));
    if (mark_.Step() != SQLITE_DONE || !transaction.Commit())
        return Fail("Cannot write the outbox");
    // From here the batch is on its way: no later batch of the run takes its rows.
    excluded_.insert(batch.ids.begin(), batch.ids.end());
    return true;
}

void COutboxStore::Release(const OutboxBatch& batch)
{
    for (const auto id : batch.ids)
        excluded_.erase(id);
}

bool COutboxStore::File(const OutboxBatch& batch, const std::vector<SendResult>& results, BatchFiling& filing)
{
    filing = BatchFiling{};
    const std::unordered_set<std::int64_t> inBatch(batch.ids.begin(), batch.ids.end());
    std::unordered_set<std::int64_t> seen;
    std::vector<std::int64_t> resultIds;
    std::string json = "[";
    for (const auto& r : results) {
        if (!inBatch.count(r.pkId)) {
            filing.ignored.push_back(r.pkId);
            continue;
        }
        if (!seen.insert(r.pkId).second)
            continue;   // a second result for one row: the first one counts
        if (json.size() > 1)
            json += ',';
        json += "[" + std::to_string(r.pkId) + "," + std::to_string(r.status) + "]";
        resultIds.push_back(r.pkId);
    }
    json += "]";
    if (resultIds.empty())
        return true;

    CTransaction transaction(db_);
    if (!transaction.Begun())
        return Fail("Cannot file the send results");
    std::vector<std::int64_t> copied;
    const int whole = CopyWhole(json, resultIds.size());
    if (whole < 0)
        return Fail("Cannot file the send results");
    if (whole == 1)
        copied = std::move(resultIds);
    else if (!CopyEach(json, copied))
        return Fail("Cannot file the send results");
    if (!Ready(remove_, kRemoveCopied))
        return Fail("Cannot file the send results");
    CResetOnExit resetRemove(remove_);
    remove_.BindText(1, JsonList(copied));
    if (remove_.Step() != SQLITE_DONE || sqlite3_changes(db_) != static_cast<int>(copied.size()))
        return Fail("Cannot file the send results");
    if (copied.size() < seen.size() && !ReadStillWaiting(json, filing.failed))
        return Fail("Cannot file the send results");
    if (!transaction.Commit()) {
        filing.failed.clear();
        return Fail("Cannot file the send results");
    }
    filing.filed = static_cast<int>(copied.size());
    for (const auto id : copied)
        excluded_.erase(id);
    return true;
}

int COutboxStore::CopyWhole(const std::string& json, std::size_t rows)
{
    // Nearly always every row is copied: one statement, nothing read back.
    // Otherwise the attempt is undone and the copy runs again reading back
    // the ids of the rows it copied.
    CTransaction attempt(db_);
    if (!attempt.Begun() || !Ready(copy_, kCopyToSentItems))
        return -1;
    CResetOnExit reset(copy_);
    copy_.BindText(1, json);
    copy_.BindInt64(2, static_cast<std::int64_t>(std::time(nullptr)));
    if (copy_.Step() != SQLITE_DONE)
        return -1;
    if (static_cast<std::size_t>(sqlite3_changes(db_)) != rows)
        return 0;
    return attempt.Commit() ? 1 : -1;
}

bool COutboxStore::CopyEach(const std::string& json, std::vector<std::int64_t>& copied)
{
    if (!Ready(copyReturning_, std::string(kCopyToSentItems) + kReturningCopied))
        return false;
    CResetOnExit reset(copyReturning_);
    copyReturning_.BindText(1, json);
    copyReturning_.BindInt64(2, static_cast<std::int64_t>(std::time(nullptr)));
    int rc;
    while ((rc = copyReturning_.Step()) == SQLITE_ROW)
        copied.push_back(copyReturning_.ColumnInt64(0));
    return rc == SQLITE_DONE;
}

bool COutboxStore::ReadStillWaiting(const std::string& json, std::vector<std::int64_t>& ids)
{
    if (!Ready(waiting_, kStillWaiting))
        return false;
    CResetOnExit reset(waiting_);
    waiting_.BindText(1, json);
    int rc;
    while ((rc = waiting_.Step()) == SQLITE_ROW)
        ids.push_back(waiting_.ColumnInt64(0));
    return rc == SQLITE_DONE;
}

} // namespace msg
