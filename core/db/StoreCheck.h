#pragma once
// What both programs check of a file before they change anything of it, and
// how they name a failure the user can do something about.
//
// SQLite reads a file only at its first statement, so a file that is no
// database would pass as opened and fail every statement later; and the
// journal mode, once changed, stays with the file: neither program changes
// the journal of a file that is not a store. A store keeps its write-ahead
// log in "-wal" and "-shm" files beside it, which SQLite makes and sizes at
// the first statement: on a full disk SQLite then says "disk I/O error", and
// in a folder the user may not write it says "attempt to write a readonly
// database" though the file itself may be written.

#include <string>

struct sqlite3;

namespace msg {

// Reads the file's schema: SQLITE_OK, SQLITE_NOTADB for a file that is no
// database, or SQLite's other code.
int ReadSchema(sqlite3* db);

// Whether the file holds the tables of a store (the service's check: it
// never makes or migrates a store, the client does).
bool HasStoreTables(sqlite3* db);

// SQLite's words for `rc` on `db` (the connection's own message when it is
// the last error there), with the cause named when the disk holding the
// store is full or its folder cannot be written.
std::string StoreErrorText(sqlite3* db, int rc);

} // namespace msg
