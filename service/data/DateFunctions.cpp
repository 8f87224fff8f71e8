#include "service/data/DateFunctions.h"

#include <sqlite3.h>

namespace svc {

namespace {

void NullResult(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_null(context);
}

} // namespace

bool RegisterDateFunctions(sqlite3* db)
{
    return sqlite3_create_function(db, "locdt", 1, SQLITE_UTF8, nullptr, NullResult, nullptr,
                                   nullptr) == SQLITE_OK
        && sqlite3_create_function(db, "oledt", 1, SQLITE_UTF8, nullptr, NullResult, nullptr,
                                   nullptr) == SQLITE_OK;
}

} // namespace svc
