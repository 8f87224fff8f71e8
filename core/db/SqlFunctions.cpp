/*
 * Connects the C functions behind translate, locdt and oledt to one connection, and readies each
 * store connection in a fixed order: the busy wait first, then the scalar functions, then the
 * Unicode LIKE. Each function checks its argument's SQLite type and answers NULL for any other
 * type, so a view over mixed columns does not fail on an odd row. Each registration step stops at
 * the first code other than SQLITE_OK and returns that code.
 */
#include "core/db/SqlFunctions.h"

#include "core/db/BusyWait.h"
#include "core/db/UnicodeLike.h"
#include "core/lang/LanguageTable.h"
#include "platform/dates/OleDate.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace msg {

namespace {

void ResultText(sqlite3_context* context, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because `text` is a temporary that is gone
    // once the function returns.
    sqlite3_result_text64(context, text.c_str(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Translate(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    const auto* key = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    // The byte count is read after sqlite3_value_text, so it measures the UTF-8 form that was just
    // fetched.
    const auto length = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    // This is the table pointer given as user data to "translate" in RegisterSqlFunctions, so it
    // must outlive the connection.
    const auto* language = static_cast<const CLanguageTable*>(sqlite3_user_data(context));
    ResultText(context, language->LookupUtf8(std::string_view(key, length)));
}

void LocDt(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER) {
        sqlite3_result_null(context);
        return;
    }
    ResultText(context, platform::FormatLocalUnixTime(sqlite3_value_int64(argv[0])));
}

void OleDt(sqlite3_context* context, int, sqlite3_value** argv)
{
    const int type = sqlite3_value_type(argv[0]);
    // An OLE date may be stored as a whole number of days or with a fraction, so both numeric
    // types pass.
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
        sqlite3_result_null(context);
        return;
    }
    ResultText(context, platform::FormatOleDate(sqlite3_value_double(argv[0])));
}

int Register(sqlite3* db, const char* name, void* userData,
             void (*function)(sqlite3_context*, int, sqlite3_value**))
{
    // Each function takes exactly one argument. SQLITE_INNOCUOUS lets the schema's views call it
    // even when the connection does not trust the schema.
    return sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, userData,
                                      function, nullptr, nullptr, nullptr);
}

} // namespace

int RegisterDateFunctions(sqlite3* db)
{
    const int rc = Register(db, "locdt", nullptr, LocDt);
    return rc == SQLITE_OK ? Register(db, "oledt", nullptr, OleDt) : rc;
}

int RegisterSqlFunctions(sqlite3* db, const CLanguageTable& language)
{
    auto* table = const_cast<CLanguageTable*>(&language);   // only ever read through the pointer
    int rc = RegisterDateFunctions(db);
    if (rc == SQLITE_OK)
        rc = Register(db, "translate", table, Translate);
    return rc;
}

int PrepareStoreConnection(sqlite3* db, const CLanguageTable& language)
{
    SetBusyWait(db);
    const int rc = RegisterSqlFunctions(db, language);
    // The LIKE is registered only after all three scalar functions succeeded.
    return rc == SQLITE_OK ? RegisterUnicodeLike(db) : rc;
}

} // namespace msg
