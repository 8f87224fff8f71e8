#include "core/send/OutboxStore.h"

#include "core/db/Statement.h"
#include "core/db/Transaction.h"
#include "core/send/BatchGroups.h"
#include "core/send/RowCheck.h"
#include "platform/files/DiskRoom.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unordered_set>

namespace msg {
namespace {

// The next batch: the first rows in the order of text and id, after the
// last row of the batch before (the rows of the run's earlier batches that
// are still in the Outbox stay behind; a row without a result is not sent
// twice in one run). The Outbox's index on its text gives them in order.
// The columns CBatchGroups reads, then what the row holds (RowCheck.h).
const std::string kSelectRows = "SELECT pkId, `FROM`, `TO`, `MESSAGE`, `BATCH`, `CODING`, " + RowCheckOf("")
                                + " FROM tblOutbox WHERE ";
constexpr int kCheckColumn = 6;
// Held rows never go out again.
constexpr const char* kNotHeld = " AND pkId NOT IN (SELECT value FROM json_each(?4))";
constexpr const char* kFromTheStart = "1";
constexpr const char* kAfterText = "(`MESSAGE`, pkId) > (?1, ?2)";
// A NULL text sorts first, and compares with nothing.
constexpr const char* kAfterNullText = "(`MESSAGE` IS NOT NULL OR pkId > ?2)";
constexpr const char* kSelectOrder = " ORDER BY `MESSAGE`, pkId LIMIT ?3;";

constexpr const char* kCannotRead = "Cannot read the outbox";
constexpr const char* kCannotWrite = "Cannot write the outbox";
constexpr const char* kCannotFile = "Cannot file the send results";

// The check before a batch goes out: a row holding ?1 zero bytes, so that
// the file gives new pages (or free ones) for as much as the filing's copies
// will take, and SQLite journals the pages it changes. Always rolled back.
// An unchanged row would not do: SQLite writes nothing for it, and that
// passes on a full disk. Every table takes its pages from the one file; the
// Inbox's text has no index, so the bytes are written once.
constexpr const char* kProbeFiling = "INSERT INTO tblInbox(`MESSAGE`) VALUES (zeroblob(?1));";
// A filed row is written twice over, into Sent Items and into its nine
// indexes (each entry its value, the row id and SQLite's framing): the
// check asks for twice what the rows hold and this much per row beside, so
// that it needs more room than the filing.
constexpr std::int64_t kIndexBytesPerRow = 256;
// Even a small batch's check asks for a few pages: a store that cannot give
// them is too full to take a filing.
constexpr std::int64_t kLeastProbeBytes = 128 * 1024;

// ?1 holds [id, status, row check] per result; ?2 is the filing time, taken
// once for the batch rather than once per row and column. A result is filed
// onto its row only while the row holds what it held when it went out.
const std::string kCopyToSentItems =
    "INSERT OR IGNORE INTO tblSentItems(`PKID`, `FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, "
    "`SENTTIME`, `FKSTATUSID`, `STATUSTIME`) SELECT o.`PKID`, o.`FROM`, o.`TO`, o.`CONTACT`, o.`MESSAGE`, "
    "o.`SIZE`, o.`CODING`, o.`BATCH`, ?2, r.value ->> 1, ?2 "
    "FROM json_each(?1) AS r JOIN tblOutbox AS o ON o.pkId = r.value ->> 0 AND "
    + RowCheckOf("o") + " = r.value ->> 2";
constexpr const char* kReturningCopied = " RETURNING `PKID`;";
constexpr const char* kRemoveCopied = "DELETE FROM tblOutbox WHERE pkId IN (SELECT value FROM json_each(?1));";
// Each result not copied: 1 when its row still stands in the Outbox as it
// went out (its copy was refused), 0 when it matches no row. A result whose
// id is in Sent Items and no longer in the Outbox was filed (now or before).
const std::string kNotCopied =
    "SELECT r.value ->> 0, EXISTS(SELECT 1 FROM tblOutbox AS o WHERE o.pkId = r.value ->> 0 AND "
    + RowCheckOf("o") + " = r.value ->> 2) FROM json_each(?1) AS r "
    "WHERE EXISTS(SELECT 1 FROM tblOutbox AS o WHERE o.pkId = r.value ->> 0) "
    "OR NOT EXISTS(SELECT 1 FROM tblSentItems AS s WHERE s.pkId = r.value ->> 0) ORDER BY 1;";
constexpr const char* kChecksOfRows = "SELECT pkId, ";
constexpr const char* kChecksOfRowsWhere =
    " FROM tblOutbox WHERE pkId IN (SELECT value FROM json_each(?1)) AND `CREATEDTIME` <= ?2;";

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

void BindKey(CStatement& statement, int index, const SqlKey& key)
{
    if (key.rank == 1)
        statement.BindDouble(index, key.number);
    else if (key.rank == 3)
        sqlite3_bind_blob(statement.get(), index, key.bytes.data(), static_cast<int>(key.bytes.size()), SQLITE_TRANSIENT);
    else
        statement.BindText(index, key.bytes);
}

} // namespace

COutboxStore::COutboxStore(sqlite3* db, std::string rowRule) : db_(db), rowRule_(std::move(rowRule))
{
    // A connection without it fails the statements that name it, with SQLite's reason.
    if (db_)
        RegisterRowCheck(db_);
}

COutboxStore::~COutboxStore() = default;

bool COutboxStore::Fail(const char* what)
{
    return Fail(what, sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
}

bool COutboxStore::Fail(const char* what, int code, const std::string& message)
{
    errorCode_ = code;
    error_ = std::string(what) + ": " + message;
    return false;
}

bool COutboxStore::DiskFull() const
{
    return (errorCode_ & 0xff) == SQLITE_FULL;
}

bool COutboxStore::Busy() const
{
    const int primary = errorCode_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

template <typename Call>
bool COutboxStore::Retried(Call call)
{
    for (int tries = 1;; ++tries) {
        if (call())
            return true;
        if (!Busy() || !retry_ || !retry_(tries))
            return false;
    }
}

bool COutboxStore::Ready(CStatement& statement, const std::string& sql)
{
    return statement || statement.Prepare(db_, sql) == SQLITE_OK;
}

void COutboxStore::SetHeld(const std::vector<SendResult>& held, int filed)
{
    held_ = held;
    keptFiled_ = true;
    keptFiledRows_ = filed;
    heldJson_ = "[";
    for (const auto& r : held)
        heldJson_ += (heldJson_.size() > 1 ? "," : "") + std::to_string(r.pkId);
    heldJson_ += "]";
}

bool COutboxStore::ChecksOfRows(const std::vector<std::int64_t>& ids, std::int64_t createdBy,
                                std::unordered_map<std::int64_t, std::int64_t>& checks)
{
    checks.clear();
    return Retried([&] {
        CStatement select;
        if (select.Prepare(db_, kChecksOfRows + RowCheckOf("") + kChecksOfRowsWhere) != SQLITE_OK)
            return Fail(kCannotRead);
        select.BindText(1, JsonList(ids));
        select.BindInt64(2, createdBy);
        int rc;
        while ((rc = select.Step()) == SQLITE_ROW)
            checks[select.ColumnInt64(0)] = select.ColumnInt64(1);
        return rc == SQLITE_DONE || Fail(kCannotRead);
    });
}

long long COutboxStore::CountWaiting()
{
    const std::string sql = "SELECT count(*) FROM tblOutbox WHERE " + (rowRule_.empty() ? "1" : rowRule_)
                            + " AND pkId NOT IN (SELECT value FROM json_each(?1));";
    long long n = -1;
    Retried([&] {
        CStatement count;
        if (count.Prepare(db_, sql) != SQLITE_OK)
            return Fail(kCannotRead);
        count.BindText(1, heldJson_);
        if (count.Step() != SQLITE_ROW)
            return Fail(kCannotRead);
        n = count.ColumnInt64(0);
        return true;
    });
    return n;
}

bool COutboxStore::SelectBatch(const std::string& appId, OutboxBatch& batch)
{
    return Retried([&] { return SelectOnce(appId, batch); });
}

bool COutboxStore::SelectOnce(const std::string& appId, OutboxBatch& batch)
{
    batch = OutboxBatch{};
    const char* after = !cursor_ ? kFromTheStart : cursor_->text.rank == 0 ? kAfterNullText : kAfterText;
    CStatement& select = !cursor_ ? selectFirst_ : cursor_->text.rank == 0 ? selectAfterNull_ : selectAfter_;
    if (!Ready(select, kSelectRows + after + (rowRule_.empty() ? "" : " AND " + rowRule_) + kNotHeld + kSelectOrder))
        return Fail(kCannotRead);
    CResetOnExit reset(select);
    if (cursor_) {
        if (cursor_->text.rank != 0)
            BindKey(select, 1, cursor_->text);
        select.BindInt64(2, cursor_->id);
    }
    select.BindInt64(3, kSendBatchSize);
    select.BindText(4, heldJson_);
    CBatchGroups groups(appId);
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        groups.Add(select.get());
        batch.checks[select.ColumnInt64(0)] = select.ColumnInt64(kCheckColumn);
    }
    if (rc != SQLITE_DONE)
        return Fail(kCannotRead);
    if (const auto last = groups.Last())
        next_ = Cursor{last->text, last->id};
    batch.bytes = groups.RowBytes();
    groups.Take(batch.groups, batch.ids);
    return true;
}

std::int64_t COutboxStore::FilingBytes(const OutboxBatch& batch)
{
    return static_cast<std::int64_t>(2 * batch.bytes + batch.ids.size() * kIndexBytesPerRow);
}

bool COutboxStore::MarkInFlight(const OutboxBatch& batch)
{
    // The batch before may still wait for its filing (it is filed while this
    // one is on the wire): the room asked is for both, so that a disk that
    // fills during the run lets out no batch that then cannot be filed.
    const std::int64_t bytes = FilingBytes(batch);
    const std::int64_t probeBytes = std::max(bytes + unfiledBytes_, kLeastProbeBytes);
    if (!Retried([&] { return ProbeOnce(probeBytes); }))
        return false;
    if (!DiskHasRoom(probeBytes))
        return false;
    // From here the batch is on its way: no later batch of the run takes its rows.
    cursor_ = next_;
    unfiledBytes_ += bytes;
    return true;
}

bool COutboxStore::ProbeOnce(std::int64_t probeBytes)
{
    CTransaction probe(db_);
    if (!probe.Begun())
        return Fail(kCannotWrite, probe.ErrorCode(), probe.Error());
    if (!Ready(probe_, kProbeFiling))
        return Fail(kCannotWrite);
    CResetOnExit reset(probe_);
    probe_.BindInt64(1, probeBytes);
    if (probe_.Step() != SQLITE_DONE)
        return Fail(kCannotWrite);
    probe_.Reset();
    probe.Rollback();
    return true;
}

bool COutboxStore::DiskHasRoom(std::int64_t probeBytes)
{
    // The probe above finds a store held at its size and a file it may not
    // write, but its pages never left memory: the disk itself is asked for
    // the filing's pages and as much again for its journal.
    const char* file = sqlite3_db_filename(db_, "main");
    if (file == nullptr || *file == '\0')
        return true;   // a store in memory
    const int error = platform::CheckRoom(std::filesystem::path(file).parent_path(), 2 * probeBytes);
    // Only a full disk stops the send here; a folder that cannot be asked
    // leaves the answer to the probe.
    if (!platform::IsNoRoom(error))
        return true;
    return Fail(kCannotWrite, SQLITE_FULL, std::strerror(error));
}

std::vector<SendResult> COutboxStore::OfBatch(const OutboxBatch& batch, const std::vector<SendResult>& results,
                                              std::vector<std::int64_t>* ignored)
{
    const std::unordered_set<std::int64_t> inBatch(batch.ids.begin(), batch.ids.end());
    std::unordered_set<std::int64_t> seen;
    std::vector<SendResult> mine;
    for (const auto& r : results) {
        if (!inBatch.count(r.pkId)) {
            if (ignored)
                ignored->push_back(r.pkId);
            continue;
        }
        if (!seen.insert(r.pkId).second)   // a second result for one row: the first one counts
            continue;
        mine.push_back(r);
        if (const auto check = batch.checks.find(r.pkId); check != batch.checks.end())
            mine.back().rowCheck = check->second;
    }
    return mine;
}

bool COutboxStore::File(const OutboxBatch& batch, const std::vector<SendResult>& results, BatchFiling& filing)
{
    filing = BatchFiling{};
    // Its room is no longer asked for beside the next batch's, filed or not:
    // a filing that fails ends the run.
    unfiledBytes_ = std::max<std::int64_t>(0, unfiledBytes_ - FilingBytes(batch));
    const std::vector<SendResult> mine = OfBatch(batch, results, &filing.ignored);
    if (mine.empty())
        return true;
    std::vector<std::int64_t> resultIds;
    std::string json = "[";
    for (const auto& r : mine) {
        if (json.size() > 1)
            json += ',';
        json += "[" + std::to_string(r.pkId) + "," + std::to_string(r.status) + "," + std::to_string(r.rowCheck) + "]";
        resultIds.push_back(r.pkId);
    }
    json += "]";
    // Each try starts from nothing: a try that met the lock was rolled back whole.
    return Retried([&] {
        const std::vector<std::int64_t> ignored = std::move(filing.ignored);
        filing = BatchFiling{};
        filing.ignored = ignored;
        return FileOnce(json, resultIds, mine.size(), filing);
    });
}

bool COutboxStore::FileOnce(const std::string& json, std::vector<std::int64_t> resultIds, std::size_t distinct,
                            BatchFiling& filing)
{
    CTransaction transaction(db_);
    if (!transaction.Begun())
        return Fail(kCannotFile, transaction.ErrorCode(), transaction.Error());
    std::vector<std::int64_t> copied;
    const int whole = CopyWhole(json, resultIds.size());
    if (whole < 0)
        return false;
    if (whole == 1)
        copied = std::move(resultIds);
    else if (!CopyEach(json, copied))
        return false;
    if (!RemoveCopied(copied))
        return false;
    if (copied.size() < distinct && !ReadNotCopied(json, filing))
        return false;
    if (!transaction.Commit()) {
        filing.failed.clear();
        filing.unmatched.clear();
        return Fail(kCannotFile, transaction.ErrorCode(), transaction.Error());
    }
    filing.filed = static_cast<int>(copied.size());
    return true;
}

int COutboxStore::CopyWhole(const std::string& json, std::size_t rows)
{
    // Nearly always every row is copied: one statement, nothing read back.
    // Otherwise the attempt is undone and the copy runs again reading back
    // the ids of the rows it copied.
    CTransaction attempt(db_);
    if (!attempt.Begun()) {
        Fail(kCannotFile, attempt.ErrorCode(), attempt.Error());
        return -1;
    }
    if (!Ready(copy_, kCopyToSentItems)) {
        Fail(kCannotFile);
        return -1;
    }
    CResetOnExit reset(copy_);
    copy_.BindText(1, json);
    copy_.BindInt64(2, static_cast<std::int64_t>(std::time(nullptr)));
    if (copy_.Step() != SQLITE_DONE) {
        Fail(kCannotFile);
        return -1;
    }
    if (static_cast<std::size_t>(sqlite3_changes(db_)) != rows)
        return 0;
    if (!attempt.Commit()) {
        Fail(kCannotFile, attempt.ErrorCode(), attempt.Error());
        return -1;
    }
    return 1;
}

bool COutboxStore::CopyEach(const std::string& json, std::vector<std::int64_t>& copied)
{
    if (!Ready(copyReturning_, std::string(kCopyToSentItems) + kReturningCopied))
        return Fail(kCannotFile);
    CResetOnExit reset(copyReturning_);
    copyReturning_.BindText(1, json);
    copyReturning_.BindInt64(2, static_cast<std::int64_t>(std::time(nullptr)));
    int rc;
    while ((rc = copyReturning_.Step()) == SQLITE_ROW)
        copied.push_back(copyReturning_.ColumnInt64(0));
    return rc == SQLITE_DONE || Fail(kCannotFile);
}

bool COutboxStore::RemoveCopied(const std::vector<std::int64_t>& copied)
{
    if (!Ready(remove_, kRemoveCopied))
        return Fail(kCannotFile);
    CResetOnExit reset(remove_);
    remove_.BindText(1, JsonList(copied));
    if (remove_.Step() != SQLITE_DONE)
        return Fail(kCannotFile);
    // The copies were read from these very rows under the same write lock.
    if (sqlite3_changes(db_) != static_cast<int>(copied.size()))
        return Fail(kCannotFile, SQLITE_ERROR, "the outbox lost rows while they were filed");
    return true;
}

bool COutboxStore::ReadNotCopied(const std::string& json, BatchFiling& filing)
{
    if (!Ready(notCopied_, kNotCopied))
        return Fail(kCannotFile);
    CResetOnExit reset(notCopied_);
    notCopied_.BindText(1, json);
    int rc;
    while ((rc = notCopied_.Step()) == SQLITE_ROW)
        (notCopied_.ColumnInt64(1) != 0 ? filing.failed : filing.unmatched).push_back(notCopied_.ColumnInt64(0));
    return rc == SQLITE_DONE || Fail(kCannotFile);
}

} // namespace msg
