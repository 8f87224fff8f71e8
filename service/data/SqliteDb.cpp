/*
 * CSqliteDb opens an existing file and checks its schema. It then sets up the busy wait, the date
 * functions and the journal. It keeps the text of the last failure in error_. Prepare, QueryRows,
 * CountRows, Exec and the inserts report through KeepError, which puts SQLite's extended reason
 * after an optional prefix. CMessageInsert prepares one of two INSERT texts through its database's
 * Prepare and binds five values for each row. It resets after every step, so the next row reuses
 * the compiled statement.
 */
#include "service/data/SqliteDb.h"

#include "core/db/BusyWait.h"
#include "core/db/ConnectionFlags.h"
#include "core/db/SqlFunctions.h"
#include "core/db/StoreCheck.h"
#include "core/db/StoreJournal.h"
#include "service/data/MessageCoding.h"

#include <sqlite3.h>

namespace svc {

namespace {

// strftime('%s','now') stores CREATEDTIME as seconds since the Unix epoch.
const char* const kInsertOutbox =
    "INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) "
    "VALUES(?, ?, ?, ?, ?, strftime('%s','now'), 1);";
const char* const kInsertSchedule =
    "INSERT INTO tblSchedule(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`) VALUES(?, ?, ?, ?, ?);";

} // namespace

CSqliteDb::~CSqliteDb()
{
    Close();
}

bool CSqliteDb::Open(const std::string& path)
{
    Close();
    error_.clear();
    journalNote_.clear();
    sqlite3* db = nullptr;
    // Each worker thread owns its connection (see ConnectionFlags.h).
    const int rc = sqlite3_open_v2(path.c_str(), &db, msg::kOneThreadReadWrite, nullptr);
    if (rc != SQLITE_OK) {
        // A handle can come back even on failure; it supplies the reason and is then closed, and
        // closing a null handle does nothing.
        error_ = msg::StoreErrorText(db, rc);
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    // The same wait for another connection's lock as the client's.
    msg::SetBusyWait(db_);
    // The journal mode stays with the file: only a store of ours has it
    // changed. A schema that cannot be read for another program's lock is
    // no verdict: the file keeps its journal and the work goes on.
    int step = msg::ReadSchema(db_);
    // The low byte folds extended codes into their primary one: SQLITE_BUSY_SNAPSHOT (517) & 0xff
    // is 5, SQLITE_BUSY.
    const bool held = (step & 0xff) == SQLITE_BUSY || (step & 0xff) == SQLITE_LOCKED;
    if (held)
        journalNote_ = std::string("The database keeps its journal mode for now: ") + sqlite3_errmsg(db_);
    else if (step == SQLITE_OK && !msg::HasStoreTables(db_)) {
        error_ = "the file is not a Messenger database (it lacks the Outbox or the Schedule table)";
        Close();
        return false;
    }
    // A locked file still gets the date functions; only its journal is left alone.
    if (step == SQLITE_OK || held)
        step = msg::RegisterDateFunctions(db_);
    if (step == SQLITE_OK)
        step = held ? msg::SetStoreSync(db_) : msg::SetStoreJournal(db_, &journalNote_);
    if (step != SQLITE_OK) {
        error_ = msg::StoreErrorText(db_, step);
        Close();
        return false;
    }
    return true;
}

void CSqliteDb::Close()
{
    if (db_) {
        // sqlite3_close_v2 lets go even while statements are unfinalized; the connection is freed
        // once they are.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void CSqliteDb::KeepError(const std::string& prefix)
{
    // With the prefix "Couldn't prepare the statement!" and reason R, the kept text is "Couldn't
    // prepare the statement! (R)".
    const std::string reason = db_ ? msg::StoreErrorText(db_, sqlite3_extended_errcode(db_)) : "the database is not open";
    error_ = prefix.empty() ? reason : prefix + " (" + reason + ")";
}

bool CSqliteDb::Prepare(const std::string& sql, msg::CStatement& statement)
{
    // Finalized first, so a failed Prepare never leaves an older compiled statement behind.
    statement.Finalize();
    if (!db_) {
        KeepError();
        return false;
    }
    if (statement.Prepare(db_, sql) != SQLITE_OK) {
        statement.Finalize();
        KeepError("Couldn't prepare the statement!");
        return false;
    }
    return true;
}

Rows CSqliteDb::QueryRows(const std::string& sql, bool* ok)
{
    return QueryRows(sql, {}, ok);
}

Rows CSqliteDb::QueryRows(const std::string& sql, const std::vector<std::string>& parameters,
                          bool* ok)
{
    Rows rows;
    if (ok)
        *ok = false;
    msg::CStatement s;
    if (!Prepare(sql, s))
        return rows;
    // Parameters are bound from 1, matching ?1, ?2 ….
    for (size_t i = 0; i < parameters.size(); ++i)
        s.BindText(static_cast<int>(i + 1), parameters[i]);
    // Anything other than SQLITE_DONE ends the read early; the rows gathered so far are returned.
    if (s.ReadRows(rows) != SQLITE_DONE) {
        KeepError();
        return rows;
    }
    if (ok)
        *ok = true;
    return rows;
}

long long CSqliteDb::CountRows(const std::string& table)
{
    msg::CStatement s;
    // The table name goes into the text, since SQLite binds values only, not names.
    if (!Prepare("SELECT count(*) FROM " + table, s))
        return -1;
    if (s.Step() != SQLITE_ROW) {
        KeepError();
        return -1;
    }
    return s.ColumnInt64(0);
}

int CSqliteDb::Exec(const std::string& sql)
{
    ExecChecked(sql);
    // sqlite3_changes counts the rows of the most recent completed INSERT, UPDATE or DELETE on
    // this connection.
    return db_ ? sqlite3_changes(db_) : 0;
}

bool CSqliteDb::ExecChecked(const std::string& sql)
{
    if (!db_) {
        KeepError();
        return false;
    }
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        KeepError();
        return false;
    }
    return true;
}

int CSqliteDb::InsertOutbox(const std::string& from, const std::string& to,
                            const std::string& message)
{
    // A temporary CMessageInsert prepares, inserts one row and finalizes.
    return CMessageInsert(*this, MessageTable::Outbox).Insert(from, to, message);
}

int CSqliteDb::InsertSchedule(const std::string& from, const std::string& to,
                              const std::string& message)
{
    return CMessageInsert(*this, MessageTable::Schedule).Insert(from, to, message);
}

CMessageInsert::CMessageInsert(CSqliteDb& db, MessageTable table) : db_(db)
{
    // If this fails, statement_ stays empty and error_ holds the reason, so every Insert returns
    // 0.
    db_.Prepare(table == MessageTable::Outbox ? kInsertOutbox : kInsertSchedule, statement_);
}

int CMessageInsert::Insert(std::string_view from, std::string_view to, std::string_view message)
{
    if (!statement_)
        return 0;
    // Here the coding is computed from the UTF-8 text.
    return Insert(from, to, message, ComputeMessageCoding(message));
}

int CMessageInsert::Insert(std::string_view from, std::string_view to, std::string_view message,
                           const MessageCoding& coding)
{
    if (!statement_)
        return 0;
    // The texts outlive the step, so SQLite need not copy them.
    statement_.BindTextUncopied(1, from);
    statement_.BindTextUncopied(2, to);
    statement_.BindTextUncopied(3, message);
    // SIZE and CODING are bound as 64-bit integers.
    statement_.BindInt64(4, coding.size);
    statement_.BindInt64(5, coding.coding);
    const bool done = statement_.Step() == SQLITE_DONE;
    if (!done)
        db_.KeepError();
    // Reset after success and failure alike, so the next Insert can step the statement again.
    statement_.Reset();
    // A single-row INSERT that completed gives 1 here.
    return done ? sqlite3_changes(db_.Handle()) : 0;
}

} // namespace svc
