#pragma once
// The service's connection to the client's database file. The service never
// creates or migrates that file: it opens what the client named, read-write,
// and fails when it is missing. Each worker thread owns one of these, so no
// transaction of one worker interleaves with another's statements.

#include "core/db/Statement.h"
#include "service/data/MessageCoding.h"

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace svc {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

class CSqliteDb {
public:
    CSqliteDb() = default;
    ~CSqliteDb();
    CSqliteDb(const CSqliteDb&) = delete;
    CSqliteDb& operator=(const CSqliteDb&) = delete;

    // Opens an existing database file read-write (closing any open one first),
    // registers locdt and oledt, the store's wait for a lock (msg::SetBusyWait)
    // and its journal and sync
    // (msg::SetStoreJournal). False, with the error text kept, on failure.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    const std::string& GetErrorText() const { return error_; }
    // Set by Open when the file keeps its journal mode (msg::SetStoreJournal);
    // the worker logs it. Empty otherwise.
    const std::string& JournalNote() const { return journalNote_; }

    // False when not open or the text does not compile ("Couldn't prepare the
    // statement!" becomes the error text; SQLite's own reason is appended).
    bool Prepare(const std::string& sql, msg::CStatement& statement);

    // Every row of the statement, each column as text (NULL as the empty text).
    // On failure the rows read so far are returned, the error text is kept and
    // *ok (when given) is false.
    Rows QueryRows(const std::string& sql, bool* ok = nullptr);
    // The same with text parameters bound to ?1, ?2 ... in order.
    Rows QueryRows(const std::string& sql, const std::vector<std::string>& parameters,
                   bool* ok = nullptr);

    // SELECT count(*) of a table; -1 when it cannot be counted.
    long long CountRows(const std::string& table);

    // Runs every statement of the text; the connection's change count after it.
    // A failure only leaves its error text.
    int Exec(const std::string& sql);
    // The same, but says whether every statement succeeded.
    bool ExecChecked(const std::string& sql);

    // New rows with SIZE and CODING computed from the text; 1 when inserted, else 0.
    // Each prepares its statement afresh: a copy of many rows uses
    // CMessageInsert instead.
    int InsertOutbox(const std::string& from, const std::string& to, const std::string& message);
    int InsertSchedule(const std::string& from, const std::string& to, const std::string& message);

    sqlite3* Handle() const { return db_; }
    // Puts back an error text that a later statement (a rollback) overwrote.
    void KeepErrorText(const std::string& text) { error_ = text; }

private:
    friend class CMessageInsert;
    void KeepError(const std::string& prefix = {});

    sqlite3* db_ = nullptr;
    std::string error_;
    std::string journalNote_;
};

// The tables the service writes new messages into.
enum class MessageTable {
    Outbox,     // CREATEDTIME now, ISNEW 1
    Schedule,   // SCHEDULEDTIME its column default
};

// One INSERT of new messages, prepared once and run for every row with that
// row's values bound, so a copy of many rows compiles its statement once.
// CONTACT and BATCH stay NULL.
class CMessageInsert {
public:
    CMessageInsert(CSqliteDb& db, MessageTable table);
    CMessageInsert(const CMessageInsert&) = delete;
    CMessageInsert& operator=(const CMessageInsert&) = delete;

    // False when the statement could not be prepared (the database's error
    // text says why); every Insert then gives 0.
    bool Prepared() const { return static_cast<bool>(statement_); }

    // One row, SIZE and CODING computed from the text; 1 when inserted, else 0
    // (the reason in the database's error text).
    int Insert(std::string_view from, std::string_view to, std::string_view message);
    // The same with SIZE and CODING already known.
    int Insert(std::string_view from, std::string_view to, std::string_view message,
               const MessageCoding& coding);

private:
    CSqliteDb& db_;
    msg::CStatement statement_;
};

} // namespace svc
