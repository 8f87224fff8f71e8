/*
 * Runs the store's connection: it opens and upgrades the file, opens second connections for
 * workers, and holds the plumbing every operation uses to run statements and keep the last error
 * as UTF-16. OpenConnection does the steps both kinds of open share. Open adds the HGROUPS
 * upgrade, the schema script and then the journal, while a worker's open sets the journal at once.
 * Writing helpers take the write guard first and report a failed step through SetError.
 */
#include "core/db/MessageDb.h"

#include "core/db/ConnectionFlags.h"
#include "core/db/SchemaScriptText.h"
#include "core/db/SqlFunctions.h"
#include "core/db/StoreCheck.h"
#include "core/db/StoreJournal.h"
#include "core/db/Transaction.h"
#include "core/db/WalBound.h"
#include "core/lang/LanguageTable.h"
#include "platform/files/FileWrite.h"
#include "platform/text/Utf.h"

#include <sqlite3.h>

#include <string_view>

namespace msg {

namespace {

// Files made before contacts could join groups 64 to 127 lack HGROUPS. The
// statement fails on new files and on files that have the column; both are fine.
constexpr const char* kAddHGroups = "ALTER TABLE\ttblContact ADD COLUMN HGROUPS INT NOT NULL DEFAULT 0;";

} // namespace

// Keeps only the language table, by reference, and the message box; no connection opens until Open
// or a worker's open.
CMessageDb::CMessageDb(const CLanguageTable& language, MessageBoxFn messageBox)
    : language_(language), messageBox_(std::move(messageBox))
{
}

CMessageDb::~CMessageDb()
{
    Close();
}

// Clearing db_ makes a second Close do nothing and makes IsOpen report the store as closed.
void CMessageDb::Close()
{
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

// Closes any earlier connection first. On every failure the new handle is closed again, so db_
// stays null and lastError_ holds the reason.
bool CMessageDb::OpenConnection(const std::string& path, bool setJournal)
{
    Close();
    path_ = path;
    // SQLite would make a new file readable by everyone (0644 under the usual
    // umask); the messages and the account are the user's alone.
    platform::MakePrivateFileIfMissing(path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, kOneThreadCreate, nullptr);
    if (rc != SQLITE_OK) {
        lastError_ = platform::Utf8ToUtf16(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);   // a failed open may still leave a handle to free
        return false;
    }
    // Only a file that is no database stops here; any other result goes on to the preparation,
    // which reports its own failure.
    if (const int read = ReadSchema(db); read == SQLITE_NOTADB) {
        lastError_ = platform::Utf8ToUtf16(StoreErrorText(db, read));
        sqlite3_close_v2(db);
        return false;
    }
    int prepared = PrepareStoreConnection(db, language_);
    // A worker's open sets journal and sync together; the main open sets only the sync here and
    // the journal after its schema.
    if (prepared == SQLITE_OK)
        prepared = setJournal ? SetStoreJournal(db, &journalNote_) : SetStoreSync(db);
    if (prepared != SQLITE_OK) {
        lastError_ = platform::Utf8ToUtf16(StoreErrorText(db, prepared));
        sqlite3_close_v2(db);
        return false;
    }
    usesWal_ = StoreUsesWal(db);
    db_ = db;
    return true;
}

bool CMessageDb::Open(const std::string& path)
{
    schemaReady_ = false;
    // The journal changes only once the schema ran: a file that is no store of
    // ours (or a damaged one) is left exactly as it was.
    if (!OpenConnection(path, false)) {
        // SQLite's reason tells a locked file from a missing folder or a damaged one.
        ShowMessageBox(language_.LookupText(u"APP_ERR_DBOPEN") + platform::Utf8ToUtf16(path) + u" (" + lastError_ +
                       u")");
        return false;
    }
    sqlite3_exec(db_, kAddHGroups, nullptr, nullptr, nullptr);
    schemaReady_ = RunSchema();
    // A failed schema leaves rc at SQLITE_OK, so the store stays open on what the file held; only
    // a failed journal change closes it.
    if (const int rc = schemaReady_ ? SetStoreJournal(db_, &journalNote_) : SQLITE_OK; rc != SQLITE_OK) {
        lastError_ = platform::Utf8ToUtf16(StoreErrorText(db_, rc));
        ShowMessageBox(language_.LookupText(u"APP_ERR_DBOPEN") + platform::Utf8ToUtf16(path) + u" (" + lastError_ +
                       u")");
        Close();
        return false;
    }
    // Read again because SetStoreJournal may have changed the mode; this value also decides
    // whether GuardWrite takes the guard.
    usesWal_ = StoreUsesWal(db_);
    if (usesWal_)
        CopyBackOnlySmallLogs(db_);
    return true;
}

bool CMessageDb::RunSchema()
{
    // The script's length comes from its size constant, not from a terminating zero.
    const std::string script(kSchemaScriptText, kSchemaScriptTextSize);
    const int rc = Exec(script);
    if (rc != SQLITE_OK)
        ShowMessageBox(language_.LookupText(u"APP_ERR_DBSCHEMA") + lastError_);
    return rc == SQLITE_OK;
}

std::unique_ptr<CMessageDb> CMessageDb::OpenForWorker(std::u16string* reason) const
{
    return OpenForWorker(ForWorker(), reason);
}

// An empty path marks a closed store, which the static OpenForWorker refuses; the language goes by
// pointer, so the table must outlive every worker's store too.
CMessageDb::WorkerOpening CMessageDb::ForWorker() const
{
    return {&language_, messageBox_, db_ != nullptr ? path_ : std::string()};
}

std::unique_ptr<CMessageDb> CMessageDb::OpenForWorker(const WorkerOpening& opening, std::u16string* reason)
{
    if (opening.path.empty() || opening.language == nullptr) {
        if (reason)
            *reason = platform::Utf8ToUtf16(sqlite3_errstr(SQLITE_MISUSE));
        return nullptr;
    }
    auto worker = std::make_unique<CMessageDb>(*opening.language, opening.messageBox);
    if (!worker->OpenConnection(opening.path, true)) {
        if (reason)
            *reason = worker->lastError_;
        return nullptr;
    }
    return worker;
}

void CMessageDb::ShowMessageBox(const std::u16string& text) const
{
    if (messageBox_)
        messageBox_(text);
}

void CMessageDb::SetError(int rc)
{
    // SQLite's detailed message is used only when the connection's last error is this same code;
    // otherwise, as with a closed store or a code from elsewhere, the generic text for the code is
    // used.
    const char* text = db_ != nullptr && sqlite3_errcode(db_) == rc ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    lastError_ = platform::Utf8ToUtf16(text);
}

int CMessageDb::Exec(const std::string& sql)
{
    if (db_ == nullptr)
        return SQLITE_MISUSE;
    const auto guard = GuardWrite();
    // Remembered so that only a transaction the text itself began is rolled back; one the caller
    // had open is left to the caller.
    const bool wasAutocommit = sqlite3_get_autocommit(db_) != 0;
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        lastError_ = platform::Utf8ToUtf16(error != nullptr ? error : sqlite3_errstr(rc));
        if (wasAutocommit && sqlite3_get_autocommit(db_) == 0)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_free(error);
    return rc;
}

bool CMessageDb::RunInTransaction(const std::function<bool()>& body)
{
    const auto guard = GuardWrite();
    CTransaction transaction(db_);
    if (!transaction.Begun()) {
        SetError(transaction.BeginCode());
        return false;
    }
    if (!body()) {
        // A statement of the body failed: its reason, before the rollback
        // clears it (a body that stopped for its own reason leaves none).
        const int rc = sqlite3_errcode(db_);
        // ROW or DONE as the connection's code means the last statement ran through, so only a
        // real error code is kept.
        if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
            SetError(rc);
        return false;
    }
    if (!transaction.Commit()) {
        SetError(sqlite3_errcode(db_));
        return false;
    }
    return true;
}

DbRows CMessageDb::QueryRows(const std::string& sql)
{
    DbRows rows;
    if (db_ == nullptr)
        return rows;   // the failed open was reported already
    CStatement statement;
    int rc = statement.Prepare(db_, sql);
    // A statement that tests false after SQLITE_OK means the text held no statement: no rows and
    // no error.
    if (rc == SQLITE_OK && statement)
        rc = statement.ReadRows(rows);
    // DONE ends a complete read; rows read before a failure are still returned.
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        SetError(rc);
        ShowMessageBox(lastError_);
    }
    return rows;
}

int CMessageDb::Prepare(const std::string& sql, CStatement& statement)
{
    // The old statement is finalized first, so a failed prepare leaves the statement empty rather
    // than the previous one.
    statement.Finalize();
    if (db_ == nullptr)
        return 0;
    if (statement.Prepare(db_, sql) != SQLITE_OK) {
        // The language text replaces SQLite's reason here.
        lastError_ = language_.LookupText(u"Couldn't prepare the statement!");
        return 0;
    }
    return 1;
}

int CMessageDb::Changes() const
{
    return db_ != nullptr ? sqlite3_changes(db_) : 0;
}

bool CMessageDb::TryStep(CStatement& statement, int& changes)
{
    const auto guard = GuardWrite();
    const int rc = statement.Step();
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        SetError(rc);
        return false;
    }
    // sqlite3_changes counts the last completed INSERT, UPDATE or DELETE on the connection, so a
    // step that changed nothing keeps the previous change's count.
    changes = sqlite3_changes(db_);
    return true;
}

bool CMessageDb::TryChange(const std::string& sql, int& changes)
{
    const auto guard = GuardWrite();
    CStatement statement;
    const int rc = statement.Prepare(db_, sql);
    // An OK prepare with no statement is reported as misuse, so an empty text never counts as a
    // change that ran.
    if (rc != SQLITE_OK || !statement) {
        SetError(rc == SQLITE_OK ? SQLITE_MISUSE : rc);
        return false;
    }
    return TryStep(statement, changes);
}

int CMessageDb::StepChange(CStatement& statement)
{
    int changes = 0;
    // 0 means either a failure or a change of no rows; only TryStep's result tells them apart.
    return TryStep(statement, changes) ? changes : 0;
}

int CMessageDb::RunChange(const std::string& sql)
{
    int changes = 0;
    return TryChange(sql, changes) ? changes : 0;
}

int CMessageDb::RunChangesInTransaction(const std::vector<std::string>& statements)
{
    int changes = 0;
    // Each TryChange overwrites changes, so an INSERT of 3 rows followed by a DELETE of 1 gives 1.
    const bool done = RunInTransaction([&] {
        for (const auto& sql : statements) {
            if (!TryChange(sql, changes))
                return false;
        }
        return true;
    });
    // Any failure rolls back every statement and returns 0, even when earlier ones changed rows.
    return done ? changes : 0;
}

std::int64_t CMessageDb::QueryInt(CStatement& statement, std::int64_t fallback)
{
    const int rc = statement.Step();
    if (rc == SQLITE_ROW)
        return statement.ColumnInt64(0);
    // No row at all (DONE) gives the fallback without touching the error; any other code also
    // records the error.
    if (rc != SQLITE_DONE)
        SetError(rc);
    return fallback;
}

} // namespace msg
