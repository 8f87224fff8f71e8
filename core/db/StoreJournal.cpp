#include "core/db/StoreJournal.h"

#include <sqlite3.h>

namespace msg {

int SetStoreJournal(sqlite3* db)
{
    // Both statements answer with a row; only their codes matter here.
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) : rc;
}

} // namespace msg
