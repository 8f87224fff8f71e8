#pragma once
// The scalar SQL functions the schema's views and the folder queries call:
//   translate(key)  the language text of a TEXT key (empty when missing), NULL for other types;
//   locdt(seconds)  an INTEGER Unix time shown as local date and time, NULL for other types;
//   oledt(date)     an INTEGER or REAL OLE date shown as it stands, NULL for other types.
// They are registered as innocuous, so the views that call them still work on
// a connection that does not trust the schema.

struct sqlite3;

namespace msg {

class CLanguageTable;

// Registers locdt and oledt alone (the service's connection, which shows no
// language texts). Returns the first failing SQLite code, or SQLITE_OK.
int RegisterDateFunctions(sqlite3* db);

// Registers the three functions on the connection. The language table must
// outlive the connection. Returns the first failing SQLite code, or SQLITE_OK.
int RegisterSqlFunctions(sqlite3* db, const CLanguageTable& language);

// What every connection of the client's store is given before its first
// statement, whichever thread opens it: the wait for another connection's
// lock, the three functions and the LIKE that ignores case in every script.
// Returns the first failing SQLite code, or SQLITE_OK.
int PrepareStoreConnection(sqlite3* db, const CLanguageTable& language);

} // namespace msg
