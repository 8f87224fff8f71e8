#pragma once
// How every connection that writes the store keeps its changes: SQLite's
// write-ahead log, with a full sync at every commit. Readers then never wait
// for a writer nor a writer for a reader, and a message filed as sent is on
// disk when the commit returns, however the system's SQLite was built (a
// build may choose another journal or a lighter sync by default).
//
// The log stays with the file once one connection set it. Where the mode
// cannot be changed now (another program is inside a transaction on a file
// in the rollback journal), the connection keeps the file's mode and works
// on; the caller logs the note. Nothing of either program relies on the
// mode: every write transaction takes the write lock at its start, and a
// program's list readers step aside for its writes where the file still
// has the rollback journal (StoreUsesWal).

#include <cstdint>
#include <string>

struct sqlite3;

namespace msg {

// What the write-ahead log's file keeps when the log starts over from its
// beginning (after everything in it was copied back): without a limit the
// file stays as large as the longest change ever made it, until the last
// connection closes.
inline constexpr std::int64_t kWalKeep = 16LL << 20;

// Sets the journal and the sync on the connection before its first change.
// Returns SQLite's code of the first statement that fails, or SQLITE_OK; a
// mode that could not be changed is no failure: `note` (when given) then
// says which mode the file keeps and why, else it is cleared.
int SetStoreJournal(sqlite3* db, std::string* note = nullptr);

// The full sync and the log's kept size alone, the journal left as the file
// has it (before the client's schema has shown the file is a store it may
// change).
int SetStoreSync(sqlite3* db);

// Whether the connection's file is in write-ahead-log mode.
bool StoreUsesWal(sqlite3* db);

} // namespace msg
