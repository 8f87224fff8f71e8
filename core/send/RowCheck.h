#pragma once
// What an Outbox row held when it went out, as one number: its sender,
// recipient, text and creation time. A result kept on disk names its row by
// its id and this number, so it is filed onto that row alone, never onto
// another message that has come to have the same id (a store put back from
// a backup keeps handing out the ids it handed out before; another store
// moved in beside the results has rows of its own under them).
//
// The number is worked out in SQL, by a function each connection of the
// send path registers, so the batch's selection and the filing's match use
// the same code.

#include <string>

struct sqlite3;

namespace msg {

// Registers the SQL function; false (with SQLite's error on the connection)
// when it could not be.
bool RegisterRowCheck(sqlite3* db);

// The SQL expression of the number for the Outbox row named `alias` ("o", or
// empty for the table itself). Never 0: 0 is "not known".
std::string RowCheckOf(const std::string& alias);

} // namespace msg
