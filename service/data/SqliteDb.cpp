#include "service/data/SqliteDb.h"

#include "core/db/SqlFunctions.h"
#include "service/data/MessageCoding.h"

#include <sqlite3.h>

namespace svc {

namespace {

const char* const kInsertOutbox =
    "INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`, `CREATEDTIME`, `ISNEW`) "
    "VALUES(?, ?, ?, ?, ?, strftime('%s','now'), 1);";
const char* const kInsertSchedule =
    "INSERT INTO tblSchedule(`FROM`, `TO`, `MESSAGE`, `SIZE`, `CODING`) VALUES(?, ?, ?, ?, ?);";

// A finalised-on-scope-exit statement.
class Statement {
public:
    explicit Statement(sqlite3_stmt* s) : s_(s) {}
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3_stmt* s_;
};

std::string ColumnText(sqlite3_stmt* s, int column)
{
    const auto* text = sqlite3_column_text(s, column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(s, column)));
}

} // namespace

CSqliteDb::~CSqliteDb()
{
    Close();
}

bool CSqliteDb::Open(const std::string& path)
{
    Close();
    error_.clear();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        error_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (msg::RegisterDateFunctions(db_) != SQLITE_OK) {
        KeepError();
        Close();
        return false;
    }
    return true;
}

void CSqliteDb::Close()
{
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void CSqliteDb::KeepError(const std::string& prefix)
{
    const std::string reason = db_ ? sqlite3_errmsg(db_) : "the database is not open";
    error_ = prefix.empty() ? reason : prefix + " (" + reason + ")";
}

bool CSqliteDb::Prepare(const std::string& sql, sqlite3_stmt** statement)
{
    *statement = nullptr;
    if (!db_) {
        KeepError();
        return false;
    }
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), statement, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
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
    sqlite3_stmt* raw = nullptr;
    if (!Prepare(sql, &raw))
        return rows;
    Statement s(raw);
    for (size_t i = 0; i < parameters.size(); ++i)
        sqlite3_bind_text(s.get(), static_cast<int>(i + 1), parameters[i].data(),
                          static_cast<int>(parameters[i].size()), SQLITE_TRANSIENT);
    const int columns = sqlite3_column_count(s.get());
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        Row row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            row.push_back(ColumnText(s.get(), c));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        KeepError();
        return rows;
    }
    if (ok)
        *ok = true;
    return rows;
}

long long CSqliteDb::CountRows(const std::string& table)
{
    sqlite3_stmt* raw = nullptr;
    if (!Prepare("SELECT count(*) FROM " + table, &raw))
        return -1;
    Statement s(raw);
    if (sqlite3_step(s.get()) != SQLITE_ROW) {
        KeepError();
        return -1;
    }
    return sqlite3_column_int64(s.get(), 0);
}

int CSqliteDb::Exec(const std::string& sql)
{
    ExecChecked(sql);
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
    return CMessageInsert(*this, MessageTable::Outbox).Insert(from, to, message);
}

int CSqliteDb::InsertSchedule(const std::string& from, const std::string& to,
                              const std::string& message)
{
    return CMessageInsert(*this, MessageTable::Schedule).Insert(from, to, message);
}

CMessageInsert::CMessageInsert(CSqliteDb& db, MessageTable table) : db_(db)
{
    db_.Prepare(table == MessageTable::Outbox ? kInsertOutbox : kInsertSchedule, &statement_);
}

CMessageInsert::~CMessageInsert()
{
    sqlite3_finalize(statement_);
}

int CMessageInsert::Insert(std::string_view from, std::string_view to, std::string_view message)
{
    if (!statement_)
        return 0;
    return Insert(from, to, message, ComputeMessageCoding(message));
}

int CMessageInsert::Insert(std::string_view from, std::string_view to, std::string_view message,
                           const MessageCoding& coding)
{
    if (!statement_)
        return 0;
    sqlite3_stmt* s = statement_;
    // The texts outlive the step, so SQLite need not copy them.
    sqlite3_bind_text(s, 1, from.data(), static_cast<int>(from.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, to.data(), static_cast<int>(to.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 3, message.data(), static_cast<int>(message.size()), SQLITE_STATIC);
    sqlite3_bind_int(s, 4, coding.size);
    sqlite3_bind_int(s, 5, coding.coding);
    const bool done = sqlite3_step(s) == SQLITE_DONE;
    if (!done)
        db_.KeepError();
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return done ? sqlite3_changes(db_.Handle()) : 0;
}

} // namespace svc
