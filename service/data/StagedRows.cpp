/*
 * Stages a source's rows in the connection's temporary table. ReadAll empties the table and fills
 * it row by row inside one deferred transaction, and Count gives the rows staged. CopyInto then
 * copies them into tblOutbox or tblSchedule in read order. The destructor empties the table again.
 */
#include "service/data/StagedRows.h"

#include <sqlite3.h>

namespace svc {

namespace {

// IF NOT EXISTS, followed by the DELETE, lets each ReadAll reuse a table left by an earlier one,
// starting it empty.
constexpr const char* kMakeTable =
    "CREATE TEMP TABLE IF NOT EXISTS svc_staged_rows(`N` INTEGER PRIMARY KEY, `FROM`, `TO`, `MESSAGE`, `SIZE`, "
    "`CODING`); DELETE FROM temp.svc_staged_rows;";
constexpr const char* kStage =
    "INSERT INTO temp.svc_staged_rows(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`) VALUES(?, ?, ?, ?, ?);";
// Each copied row is stamped with the current Unix time and marked new. ORDER BY N keeps the read
// order, since N grows with each insert into the emptied table.
constexpr const char* kCopyToOutbox =
    "INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) "
    "SELECT `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, strftime('%s','now'), 1 FROM temp.svc_staged_rows "
    "ORDER BY `N`;";
constexpr const char* kCopyToSchedule =
    "INSERT INTO tblSchedule(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`) "
    "SELECT `FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING` FROM temp.svc_staged_rows ORDER BY `N`;";

} // namespace

CStagedRows::CStagedRows(CSqliteDb& db) : db_(db)
{
}

CStagedRows::~CStagedRows()
{
    if (db_.Handle() != nullptr)
        sqlite3_exec(db_.Handle(), "DELETE FROM temp.svc_staged_rows;", nullptr, nullptr, nullptr);
}

CStagedRows::Read CStagedRows::ReadAll(CMessageRowReader& rows)
{
    count_ = 0;
    msg::CStatement insert;
    // A deferred transaction that writes only the temporary table: one
    // commit for all the rows, and no lock on the store.
    if (!db_.ExecChecked(kMakeTable) || !db_.Prepare(kStage, insert) || !db_.ExecChecked("BEGIN DEFERRED;"))
        return Read::StoreFailed;
    Read read = Read::Done;
    while (read == Read::Done && rows.Next()) {
        if (!Stage(rows, insert))
            read = Read::StoreFailed;
    }
    // Without a store failure, the reader tells whether it ran out of rows, was stopped or failed.
    if (read == Read::Done && rows.Stopped())
        read = Read::Stopped;
    else if (read == Read::Done && rows.Failed())
        read = Read::SourceFailed;
    insert.Finalize();
    if (read == Read::Done && db_.ExecChecked("COMMIT;"))
        return read;
    if (read == Read::Done)
        read = Read::StoreFailed;
    // Only an open transaction is rolled back. The error text is saved first, so the first failure
    // stays as the database's text and not the rollback's.
    if (sqlite3_get_autocommit(db_.Handle()) == 0) {
        const std::string error = db_.GetErrorText();
        db_.ExecChecked("ROLLBACK;");
        db_.KeepErrorText(error);
    }
    // After any failure nothing counts as staged, so Count reports zero.
    count_ = 0;
    return read;
}

bool CStagedRows::Stage(const CMessageRowReader& rows, msg::CStatement& insert)
{
    // The reader's texts stay unchanged until its next row, after the step.
    insert.BindTextUncopied(1, rows.From());
    insert.BindTextUncopied(2, rows.To());
    insert.BindTextUncopied(3, rows.Message());
    insert.BindInt64(4, rows.Coding().size);
    insert.BindInt64(5, rows.Coding().coding);
    const int rc = insert.Step();
    if (rc != SQLITE_DONE)
        db_.KeepErrorText(sqlite3_errmsg(db_.Handle()));
    // The statement is reset whatever the step gave, so it is ready to bind and step the next row.
    insert.Reset();
    if (rc != SQLITE_DONE)
        return false;
    ++count_;
    return true;
}

bool CStagedRows::CopyInto(MessageTable table)
{
    return db_.ExecChecked(table == MessageTable::Outbox ? kCopyToOutbox : kCopyToSchedule);
}

} // namespace svc
