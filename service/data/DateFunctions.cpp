#include "service/data/DateFunctions.h"

#include "platform/dates/OleDate.h"

#include <sqlite3.h>

#include <string>

namespace svc {

namespace {

void ResultText(sqlite3_context* context, const std::string& text)
{
    sqlite3_result_text(context, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// locdt(unix seconds): the local date and time as the user's locale writes it.
void LocalDateTime(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) != SQLITE_INTEGER) {
        sqlite3_result_null(context);
        return;
    }
    ResultText(context, platform::FormatLocalUnixTime(sqlite3_value_int64(args[0])));
}

// oledt(OLE automation date): that date as the user's locale writes it.
void OleDateTime(sqlite3_context* context, int, sqlite3_value** args)
{
    const int type = sqlite3_value_type(args[0]);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
        sqlite3_result_null(context);
        return;
    }
    ResultText(context, platform::FormatOleDate(sqlite3_value_double(args[0])));
}

} // namespace

bool RegisterDateFunctions(sqlite3* db)
{
    return sqlite3_create_function(db, "locdt", 1, SQLITE_UTF8, nullptr, LocalDateTime, nullptr,
                                   nullptr) == SQLITE_OK
        && sqlite3_create_function(db, "oledt", 1, SQLITE_UTF8, nullptr, OleDateTime, nullptr,
                                   nullptr) == SQLITE_OK;
}

} // namespace svc
