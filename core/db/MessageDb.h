#pragma once
// The client's message store on its SQLite database file: opening and
// upgrading the file, and every folder operation of the client (delete,
// restore, move, copy, group membership, read marks, options, sender names).
//
// Threads: a CMessageDb and its connection belong to one thread at a time
// (they open without SQLite's per-call mutex, see ConnectionFlags.h). A
// worker thread (the Outbox send, the login, the poll's pending check) opens
// a store of its own with OpenForWorker(); every connection waits up to 5 s for
// another connection's lock, and every change of more than one statement runs
// in one transaction that is rolled back on any error. So no transaction ever
// interleaves with another thread's statements.
//
// Values never enter statement text: they are bound. The clauses and pkid lists
// that operations take are SQL written by the program itself (a WHERE clause
// over pkids, "1, 5, 7"), pasted where the operation says.
//
// Results: operations that change rows return the number of rows their last
// statement changed; a failed operation returns 0, and its error text is kept
// in LastError(). An operation on many rows (a folder's Delete, Restore, Move
// to Drafts, Mark As Read, a group's members) writes in several transactions,
// each whole (ChunkedChange.h): a failure keeps the transactions committed
// before it, and the operation then returns the rows they changed, with
// FailedAfter() saying so; any other failed operation changes nothing.

#include "core/db/ContactRecord.h"
#include "core/db/Statement.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace msg {

class CChunkPace;
class CLanguageTable;

using DbRow = std::vector<std::string>;
using DbRows = std::vector<DbRow>;

// One group of the address book as lists of groups show it.
struct GroupEntry {
    std::int64_t pkid = 0;
    std::string name;
    int iconId = 0;
};

class CMessageDb {
public:
    // Shows a message box with an OK button; the windows fill it in.
    using MessageBoxFn = std::function<void(const std::u16string& text)>;

    // The language table must outlive the store (the SQL function translate reads it).
    explicit CMessageDb(const CLanguageTable& language, MessageBoxFn messageBox = {});
    ~CMessageDb();
    CMessageDb(const CMessageDb&) = delete;
    CMessageDb& operator=(const CMessageDb&) = delete;

    // Opens (creating when missing) the file, upgrades files made before the
    // HGROUPS column, registers the SQL functions, runs the schema script and
    // then sets the journal and the sync (SetStoreJournal).
    // A file that cannot be opened, or that is no database, is reported
    // (APP_ERR_DBOPEN, the path and SQLite's reason) and leaves the store closed: false. A schema script that fails is rolled back
    // and reported; the connection stays open on what the file already held.
    bool Open(const std::string& path);
    // A second store on the same file for a worker thread: same language and
    // message box, busy time-out, SQL functions, journal and sync, no schema run; used by one
    // thread at a time. Null when the store is closed or the file cannot be
    // opened; `reason` then takes SQLite's words, when asked for.
    std::unique_ptr<CMessageDb> OpenForWorker(std::u16string* reason = nullptr) const;
    // The same in two steps, so that the worker's store opens (and closes)
    // on the worker's own thread: WorkerOpening() takes what the open needs
    // on the thread this store belongs to, OpenForWorker(opening) opens on
    // any thread.
    struct WorkerOpening {
        const CLanguageTable* language = nullptr;
        MessageBoxFn messageBox;
        std::string path;   // empty: this store was closed
    };
    WorkerOpening ForWorker() const;
    static std::unique_ptr<CMessageDb> OpenForWorker(const WorkerOpening& opening, std::u16string* reason = nullptr);
    void Close();

    bool IsOpen() const { return db_ != nullptr; }
    // False when the last Open's schema script failed (a read-only or damaged file).
    bool SchemaReady() const { return schemaReady_; }
    sqlite3* Handle() const { return db_; }
    const std::string& Path() const { return path_; }
    const CLanguageTable& Language() const { return language_; }
    void SetMessageBox(MessageBoxFn messageBox) { messageBox_ = std::move(messageBox); }
    // Taken before each change this store makes and held until it has ended
    // (a change inside another takes it again, nested): the client pauses its
    // list readers with it, so its writes never wait for their reads. Only
    // while the file keeps the rollback journal: in the write-ahead log a
    // commit never waits for a reader. A worker's store opens without it.
    using WriteGuard = std::function<std::shared_ptr<void>()>;
    void SetWriteGuard(WriteGuard guard) { writeGuard_ = std::move(guard); }
    // Whether the file was in write-ahead-log mode when the store opened.
    bool UsesWal() const { return usesWal_; }
    // Why the file keeps another journal mode (SetStoreJournal); empty when
    // it took the write-ahead log. The client writes it to its log.
    const std::string& JournalNote() const { return journalNote_; }
    // The error text of the last failure (UTF-16, as the windows show it).
    const std::u16string& LastError() const { return lastError_; }
    // The rows the last operation on many rows had changed, for good, before
    // it failed; 0 when it did not fail (or failed before changing any).
    std::int64_t FailedAfter() const { return failedAfter_; }

    // ---- Running texts ----
    // Runs every statement of the text; the SQLite result code. When the text
    // fails after beginning a transaction of its own, that transaction is
    // rolled back, so none stays open.
    int Exec(const std::string& sql);
    // Runs body inside one transaction; commits when it returns true, rolls back
    // when it returns false or throws, or when the commit fails.
    bool RunInTransaction(const std::function<bool()>& body);
    // All rows of the first statement of the text, every column as text (NULL
    // gives the empty text). A failure shows the SQLite error in a message box
    // and gives the rows read so far (none when the prepare failed); a closed
    // store gives no rows and no box.
    DbRows QueryRows(const std::string& sql);
    // Prepares the first statement of the text into statement. 0 when the store
    // is closed or the prepare failed (LastError then holds the language text
    // of "Couldn't prepare the statement!"), else 1.
    int Prepare(const std::string& sql, CStatement& statement);
    // Rows changed by the last completed INSERT, UPDATE or DELETE on this connection.
    int Changes() const;

    // ---- Options and sender names ----
    int ReadOptions(std::string& appId, std::string& userName);
    // 1 when the row was stored; 0 otherwise (a row refused by the table also
    // shows APP_ERR_REG).
    int StoreOptions(const std::string& appId, const std::string& userName);
    int StoreRegisteredSenders(const std::vector<std::string>& names);
    void LoadRegisteredSenders(std::vector<std::string>& names);

    // ---- Folders (kinds: 1 Inbox, 2 Sent Items, 3 Templates, 4 Drafts,
    //      5 Outbox, 6 Deleted Items, 7 Schedule, 9 Contacts, 10 Groups,
    //      11 + g members of group g) ----
    // Message folders move the chosen rows to Deleted Items; Deleted Items,
    // Templates, Groups, Contacts and group members delete them. Other kinds
    // are refused (0).
    int MoveToDeletedItems(const std::string& clause, int folderKind);
    // condition: empty (everything) or a condition followed by " AND ". Puts the
    // chosen deleted rows back into their folders under their old pkid, then
    // removes them from Deleted Items; all or nothing.
    int RestoreDeletedItems(const std::string& condition);
    int PurgeDeletedItems(const std::string& clause);
    // Outbox (kind 5) or Schedule (any other kind) rows become new drafts.
    int MoveToDrafts(const std::string& clause, int folderKind);
    // Drafts with these pkids (none given: every draft) move to the Outbox as
    // new rows created now, in one transaction. The number moved; -1 when it
    // failed (nothing moved; LastError tells why).
    int MoveDraftsToOutbox(const std::vector<std::int64_t>& ids);
    DbRows SelectDrafts(const std::string& clause);
    int DeleteDraft(std::int64_t pkid);
    int ResendSentItems(const std::string& clause);
    int CopyTemplates(const std::string& clause);
    int SetInboxIsNew(const std::string& pkidList, int value);

    // ---- Groups ----
    // Every group in the order the table gives them; none when the read fails.
    std::vector<GroupEntry> ListGroups();
    int LoadGroupIcons();
    const std::map<int, int>& GroupIcons() const { return groupIcons_; }
    int InsertGroup(const std::string& name, const std::string& comment);
    int UpdateGroup(std::int64_t pkid, const std::string& name, const std::string& comment);
    int SetGroupIcon(std::int64_t pkid, int iconId);
    // The group's pkid; -1 when there is none.
    int GetGroupIdByName(const std::string& name);
    // Copies the first chosen group (as "Copy of " and its name) with its members: 1, or 0.
    int CopyGroups(const std::string& clause);
    int ToggleGroupMembership(int groupId, const std::string& pkidList);
    // An empty list takes the group's bit from every contact.
    int RemoveFromGroup(const std::string& pkidList, int groupId);
    // The listed contacts join the group; members stay members. The number
    // of contacts that joined; 0 for an empty list or no such group.
    int AddToGroup(const std::string& pkidList, int groupId);
    // Deletes the group, and with withMembers every contact in it, in one
    // transaction: 1, or 0 (nothing changed) when it failed or there is no
    // such group. Members that stay lose the group's bit.
    int DeleteGroup(std::int64_t pkid, bool withMembers);
    // Name and comment of a group (empty for NULL); false when there is none.
    bool ReadGroup(std::int64_t pkid, std::string& name, std::string& comment);

    // ---- Folder tree ----
    struct TreeCounter {
        int folderKind = 0;
        bool bold = false;
        std::string label;   // UTF-8
    };
    struct GroupNode {
        int pkid = 0;
        std::string name;    // UTF-8
        int iconId = 0;
    };
    // The labels of the counted folders; false when they could not be read.
    bool ReadTreeCounters(std::vector<TreeCounter>& counters);
    // Every group by its upper-cased name; false when they could not be read.
    bool ReadGroupNodes(std::vector<GroupNode>& groups);

    // ---- Look-ups ----
    // Rows of table whose column equals value; -1 when no row came.
    int CountMatching(const std::string& table, const std::string& column, const std::string& value);
    // The contact's pkid; -1 when none has the number.
    int GetContactIdByGsm(const std::string& number);
    // Rows of a table or view; -1 when it cannot be counted.
    int CountTableRows(const std::string& name);
    // Whether a sent message still waits for its delivery report (a row of
    // VWPENDINGITEMS): one index search however many were sent. False when
    // it cannot be read.
    bool HasPendingItems();
    // "NAME SURNAME" of the contact with the number; empty when none has it.
    std::string GetContactNameByGsm(const std::string& number);

    // ---- Contacts and templates ----
    // The contact's row; false when there is none. The birth date is read
    // raw, never parsed back from text.
    bool LoadContact(std::int64_t pkid, ContactRecord& contact);
    // pkid 0 inserts a new contact, else the row is updated. Empty fields are
    // stored as empty texts. 1 when written; 0 when refused or when the row
    // to update is gone (LastError holds why).
    int SaveContact(std::int64_t pkid, const ContactRecord& contact);
    // The distinct titles of the address book, in the order they come.
    std::vector<std::string> ContactTitles();
    bool LoadTemplate(std::int64_t pkid, TemplateRecord& record);
    // Trims name and text of blanks at both ends (in place), checks them and
    // writes: pkid 0 inserts, else updates. The name is checked against the
    // other templates only when it differs from loadedName.
    TemplateSave SaveTemplate(std::int64_t pkid, TemplateRecord& record, const std::string& loadedName);

private:
    // setJournal: the store's journal and sync (SetStoreJournal); else the
    // sync alone, the journal left as the file has it.
    bool OpenConnection(const std::string& path, bool setJournal);
    bool RunSchema();
    void ShowMessageBox(const std::u16string& text) const;
    void SetError(int rc);
    std::shared_ptr<void> GuardWrite() const { return writeGuard_ && !usesWal_ ? writeGuard_() : nullptr; }
    // Steps a statement that changes rows; false (error kept) when it failed.
    bool TryStep(CStatement& statement, int& changes);
    bool TryChange(const std::string& sql, int& changes);
    // The same giving the change count, or 0 when the statement failed.
    int StepChange(CStatement& statement);
    int RunChange(const std::string& sql);
    // Runs the statements in one transaction: the last one's change count, or 0.
    int RunChangesInTransaction(const std::vector<std::string>& statements);
    // A change of many rows in several transactions (ChunkedChange.h):
    // names the rows once (nameRows: a SELECT of their ids), then runs the
    // statements, which hold kChunkRows, on each step in one transaction.
    // `bind` gives every statement its other parameters (by name). The sum
    // of the last statement's changes; when a step failed (LastError says
    // why), the sum of the transactions committed before, each whole, also
    // kept in FailedAfter().
    // `whole`, when given, names a table and a statement that does the same
    // to every row of it: when the rows named are the whole table, that
    // statement runs instead, in the transaction that named them (SQLite
    // empties a table without triggers at once, where row by row it walks
    // every index).
    using ChunkBinder = std::function<void(CStatement&)>;
    struct WholeTable {
        std::string table;
        std::string statement;
    };
    int RunInChunks(const std::string& nameRows, const std::vector<std::string>& statements,
                    const ChunkBinder& bind = {}, const WholeTable& whole = {});
    bool NameChunkRows(const std::string& nameRows, const ChunkBinder& bind, std::int64_t& count);
    // Steps from `next` on inside one transaction until a writer of this
    // program waits, the transaction has held the lock kChunkHold, or every
    // row is done; adds the last statement's changes. False when a step failed.
    bool RunChunkSteps(std::vector<CStatement>& prepared, std::int64_t count, CChunkPace& pace,
                       std::int64_t& next, int& changes);
    bool PrepareChunkStatements(const std::vector<std::string>& statements, const ChunkBinder& bind,
                                std::vector<CStatement>& prepared);
    // Whether `named` rows are every row of the table; false when it could not be counted.
    bool WholeTableNamed(const std::string& table, std::int64_t named, bool& whole);
    // Steps through every row of a prepared statement; false (error kept) when
    // the statement failed before its end.
    bool ForEachRow(CStatement& statement, const std::function<void(const CStatement&)>& row);
    // First column of the first row as an integer; fallback when no row came.
    std::int64_t QueryInt(CStatement& statement, std::int64_t fallback);

    const CLanguageTable& language_;
    MessageBoxFn messageBox_;
    WriteGuard writeGuard_;
    std::string path_;
    sqlite3* db_ = nullptr;
    bool schemaReady_ = false;
    bool usesWal_ = false;
    std::string journalNote_;
    std::map<int, int> groupIcons_;
    std::u16string lastError_;
    std::int64_t failedAfter_ = 0;
};

} // namespace msg
