#pragma once
// A store whose disk is full, without a small file system: SQLite holds a
// connection at the size its file has (PRAGMA max_page_count), and a write
// that needs a new page then fails with SQLITE_FULL, "database or disk is
// full", as it does when the disk has no room left.

struct sqlite3;

namespace testsupport {

// Holds the open connection at its file's current size; false when SQLite
// refused. `headroomPages` more pages may still be taken.
bool HoldAtCurrentSize(sqlite3* db, long long headroomPages = 0);
// Lets the connection grow again.
bool LiftSizeLimit(sqlite3* db);

// While it lives, every connection opened (to any file) is held at its
// file's size at its opening: for connections a program opens itself.
class FullStoreForNewConnections {
public:
    FullStoreForNewConnections();
    ~FullStoreForNewConnections();
    FullStoreForNewConnections(const FullStoreForNewConnections&) = delete;
    FullStoreForNewConnections& operator=(const FullStoreForNewConnections&) = delete;
};

} // namespace testsupport
