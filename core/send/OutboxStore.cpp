#include "core/send/OutboxStore.h"

#include "core/db/Statement.h"
#include "core/db/Transaction.h"

#include <sqlite3.h>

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

constexpr const char* kCopyToSentItems =
    "INSERT OR IGNORE INTO tblSentItems(`PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
    "`SENTTIME`, `FKSTATUSID`, `STATUSTIME`) SELECT o.`PKID`, o.`FROM`, o.`TO`, o.`CONTACT`, o.`MESSAGE`, "
    "o.`SIZE`, o.`CODING`, o.`BATCH`, strftime('%s','now'), r.value ->> 1, strftime('%s','now') "
    "FROM json_each(?1) AS r JOIN tblOutbox AS o ON o.pkId = r.value ->> 0 RETURNING `PKID`;";
constexpr const char* kRemoveCopied = "DELETE FROM tblOutbox WHERE pkId IN (SELECT value FROM json_each(?1));";
constexpr const char* kStillWaiting =
    "SELECT pkId FROM tblOutbox WHERE pkId IN (SELECT r.value ->> 0 FROM json_each(?1) AS r) ORDER BY pkId;";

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

bool COutboxStore::Fail(const char* what)
{
    error_ = std::string(what) + ": " + sqlite3_errmsg(db_);
    return false;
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
    CStatement select;
    const std::string sql = kSelectHead + (rowRule_.empty() ? "" : "AND " + rowRule_ + " ") + kSelectTail;
    if (select.Prepare(db_, sql) != SQLITE_OK)
        return Fail("Cannot read the outbox");
    select.BindText(1, appId);
    select.BindText(2, JsonList(excluded_));
    select.BindInt64(3, kSendBatchSize);
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        MessageGroup g;
        g.sender = select.ColumnText(0);
        g.recipients = select.ColumnText(1);
        g.text = select.ColumnText(2);
        g.coding = select.ColumnText(4);
        AddIds(select.ColumnText(5), batch.ids);
        batch.groups.push_back(std::move(g));
    }
    if (rc != SQLITE_DONE)
        return Fail("Cannot read the outbox");
    return true;
}

bool COutboxStore::MarkInFlight(const OutboxBatch& batch)
{
    CTransaction transaction(db_);
    if (!transaction.Begun())
        return Fail("Cannot write the outbox");
    CStatement mark;
    if (mark.Prepare(db_, kMarkInFlight) != SQLITE_OK)
        return Fail("Cannot write the outbox");
    mark.BindText(1, JsonList(batch.ids));
    if (mark.Step() != SQLITE_DONE)
        return Fail("Cannot write the outbox");
    if (!transaction.Commit())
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
    }
    json += "]";
    if (seen.empty())
        return true;

    CTransaction transaction(db_);
    if (!transaction.Begun())
        return Fail("Cannot file the send results");
    CStatement copy, remove, waiting;
    if (copy.Prepare(db_, kCopyToSentItems) != SQLITE_OK || remove.Prepare(db_, kRemoveCopied) != SQLITE_OK
        || waiting.Prepare(db_, kStillWaiting) != SQLITE_OK)
        return Fail("Cannot file the send results");
    copy.BindText(1, json);
    std::vector<std::int64_t> copied;
    int rc;
    while ((rc = copy.Step()) == SQLITE_ROW)
        copied.push_back(copy.ColumnInt64(0));
    if (rc != SQLITE_DONE)
        return Fail("Cannot file the send results");
    remove.BindText(1, JsonList(copied));
    if (remove.Step() != SQLITE_DONE || sqlite3_changes(db_) != static_cast<int>(copied.size()))
        return Fail("Cannot file the send results");
    waiting.BindText(1, json);
    while ((rc = waiting.Step()) == SQLITE_ROW)
        filing.failed.push_back(waiting.ColumnInt64(0));
    if (rc != SQLITE_DONE || !transaction.Commit()) {
        filing.failed.clear();
        return Fail("Cannot file the send results");
    }
    filing.filed = static_cast<int>(copied.size());
    for (const auto id : copied)
        excluded_.erase(id);
    return true;
}

} // namespace msg
