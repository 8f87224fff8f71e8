#pragma once
// LIKE that ignores case in every script. SQLite's own LIKE folds only the
// ASCII letters, so "иванова" would not find "Иванова" nor "MÜLLER" "Müller".
// This one compares the Unicode case folding of both sides (ICU's full
// folding, so "STRASSE" also finds "Straße"); "%" stands for any text and "_"
// for one character of the folded text, and ESCAPE works as SQLite's does.
// For text of ASCII only it answers exactly what SQLite's LIKE answers.

struct sqlite3;

namespace msg {

// Puts this LIKE in place of SQLite's on the connection (like(pattern, text)
// and like(pattern, text, escape), which the LIKE operator calls). Returns
// the first failing SQLite code, or SQLITE_OK.
int RegisterUnicodeLike(sqlite3* db);

} // namespace msg
