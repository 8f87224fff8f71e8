#pragma once
// The flags every connection of both programs opens the database file with.
//
// The SQLite library here is built serialized: unless told otherwise, each
// call on a connection (every step, every column read) takes and gives back
// that connection's own mutex, which costs about a quarter of a long read of
// ids. No connection of ours is used by two threads at once: the window's
// thread has the store's main connection, and every worker (the Outbox send,
// the login, the poll's pending check, the service's sender and synchroniser)
// opens one of its own. So every connection opens without that mutex
// (SQLite's multi-thread mode; the library's shared state stays guarded).
//
// What this asks of a caller: one thread at a time per connection and per
// statement prepared on it. Handing a connection to another thread is fine
// when the hand-over itself is ordered (a thread start, a join, a future, a
// mutex); calls from two threads at once are not. sqlite3_interrupt is the
// one call that may come from another thread while a statement runs, as long
// as the connection stays open meanwhile.

#include <sqlite3.h>

namespace msg {

// An existing file, read and written by one thread at a time.
inline constexpr int kOneThreadReadWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
// The same, creating the file when it is missing.
inline constexpr int kOneThreadCreate = kOneThreadReadWrite | SQLITE_OPEN_CREATE;
// An existing file only read, by one thread at a time (a worker's own reads).
inline constexpr int kOneThreadReadOnly = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;

} // namespace msg
