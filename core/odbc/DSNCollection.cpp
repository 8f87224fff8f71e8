/*
 * Walks the ODBC data sources through one environment handle, which the constructor allocates and
 * sets to ODBC 3 behaviour and the destructor frees. GetFirstDsn and GetNextDsn both go through
 * Fetch. Fetch asks SQLDataSourcesW for one name and records the outcome in code_ and message_
 * through Fail. The message for an SQL_ERROR comes from the environment's first diagnostic record.
 */
#include "core/odbc/DSNCollection.h"

#include <sqlucode.h>

#include <type_traits>

// The buffers are char16_t arrays handed to ODBC as SQLWCHAR, which holds only while both are two
// bytes wide.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");

namespace msg {

namespace {

// The length given to ODBC for names, descriptions and diagnostic texts; every buffer has one more
// element for its NUL.
constexpr SQLSMALLINT kNameChars = 128;

SQLWCHAR* Wide(char16_t* text)
{
    return reinterpret_cast<SQLWCHAR*>(text);
}

// Stops at the first NUL or after capacity characters, whichever comes first, so an unterminated
// buffer still gives a bounded string; u"ab\0c" gives u"ab".
std::u16string FromBuffer(const char16_t* buffer, SQLSMALLINT capacity)
{
    std::u16string text;
    for (SQLSMALLINT i = 0; i < capacity && buffer[i] != u'\0'; ++i)
        text.push_back(buffer[i]);
    return text;
}

} // namespace

CDSNCollection::CDSNCollection()
{
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    if (!SQL_SUCCEEDED(rc)) {
        env_ = SQL_NULL_HENV;
        Fail(rc, u"SQLAllocHandle failed");
        return;
    }
    rc = SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(rc)) {
        Fail(rc, u"SQLSetEnvAttr failed to set ODBC version");
        return;
    }
    code_ = SQL_SUCCESS;
}

CDSNCollection::~CDSNCollection()
{
    if (env_ != SQL_NULL_HENV)
        code_ = SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

std::u16string CDSNCollection::GetFirstDsn()
{
    std::u16string name;
    Fetch(SQL_FETCH_FIRST, name);
    return name;
}

std::u16string CDSNCollection::GetNextDsn()
{
    std::u16string name;
    Fetch(SQL_FETCH_NEXT, name);
    return name;
}

void CDSNCollection::Fail(SQLRETURN code, const char16_t* message)
{
    code_ = code;
    message_ = message;
}

SQLRETURN CDSNCollection::Fetch(SQLUSMALLINT direction, std::u16string& name)
{
    name.clear();
    char16_t nameBuffer[kNameChars + 1] = {};
    char16_t description[kNameChars + 1] = {};
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    const SQLRETURN rc = SQLDataSourcesW(env_, direction, Wide(nameBuffer), kNameChars, &nameLength,
                                         Wide(description), kNameChars, &descriptionLength);
    if (SQL_SUCCEEDED(rc)) {
        // Information from the driver manager does not make the name less valid.
        code_ = SQL_SUCCESS;
        name = FromBuffer(nameBuffer, kNameChars);
        return code_;
    }
    switch (rc) {
    // This is the normal end of the walk after the last source, and it also leaves the name empty.
    case SQL_NO_DATA: Fail(rc, u"No more DSNs to enumerate"); break;
    case SQL_INVALID_HANDLE: Fail(rc, u"Invalid Handle"); break;
    case SQL_ERROR: Fail(rc, ErrorDiagnostic().c_str()); break;
    default: Fail(rc, u"Unknown ERROR"); break;
    }
    return rc;
}

std::u16string CDSNCollection::ErrorDiagnostic() const
{
    char16_t state[6] = {};
    char16_t text[kNameChars + 1] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT textLength = 0;
    SQLGetDiagRecW(SQL_HANDLE_ENV, env_, 1, Wide(state), &native, Wide(text), kNameChars, &textLength);
    return u"SQL_ERROR: " + FromBuffer(state, 5) + u":" + FromBuffer(text, kNameChars);
}

} // namespace msg
