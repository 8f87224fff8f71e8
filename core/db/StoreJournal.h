#pragma once
// How every connection that writes the store keeps its changes: SQLite's
// rollback journal, deleted at each commit, and a full sync at every commit.
// A message filed as sent is then on disk when the commit returns, and a
// crash loses no committed row, however the system's SQLite was built (a
// build may choose another journal or a lighter sync by default) and whatever
// a tool set in the file before (write-ahead logging stays with the file).

struct sqlite3;

namespace msg {

// Sets the journal and the sync on the connection before its first change.
// Returns SQLite's code of the first statement that fails, or SQLITE_OK.
int SetStoreJournal(sqlite3* db);

} // namespace msg
