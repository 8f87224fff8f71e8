#include "service/data/OdbcConnection.h"

#include "platform/text/Utf.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <vector>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");

namespace svc {

namespace {

constexpr SQLSMALLINT kMessageChars = 512;

std::vector<SQLWCHAR> ToSql(const std::u16string& text)
{
    std::vector<SQLWCHAR> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

} // namespace

std::string OdbcDiagnosticText(SQLSMALLINT handleType, SQLHANDLE handle)
{
    if (handle == SQL_NULL_HANDLE)
        return {};
    SQLWCHAR state[6] = {};
    SQLWCHAR message[kMessageChars] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLGetDiagRecW(handleType, handle, 1, state, &native, message, kMessageChars, &length);
    if (!SQL_SUCCEEDED(rc))
        return {};
    std::u16string text;
    for (SQLSMALLINT i = 0; i < kMessageChars && message[i] != 0; ++i)
        text.push_back(static_cast<char16_t>(message[i]));
    return platform::Utf16ToUtf8(text);
}

COdbcConnection::COdbcConnection()
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
}

COdbcConnection::~COdbcConnection()
{
    Disconnect();
    if (dbc_ != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_ != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

bool COdbcConnection::Connect(const std::u16string& dsn, const std::u16string& user,
                              const std::u16string& password)
{
    Disconnect();
    if (dbc_ != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
        dbc_ = SQL_NULL_HDBC;
        return false;
    }
    auto sqlDsn = ToSql(dsn);
    auto sqlUser = ToSql(user);
    auto sqlPassword = ToSql(password);
    const SQLRETURN rc =
        SQLConnectW(dbc_, sqlDsn.data(), SQL_NTS, user.empty() ? nullptr : sqlUser.data(), SQL_NTS,
                    password.empty() ? nullptr : sqlPassword.data(), SQL_NTS);
    connected_ = SQL_SUCCEEDED(rc);
    return connected_;
}

void COdbcConnection::Disconnect()
{
    if (connected_)
        SQLDisconnect(dbc_);
    connected_ = false;
}

std::string COdbcConnection::GetLastErrorText() const
{
    return OdbcDiagnosticText(SQL_HANDLE_DBC, dbc_);
}

} // namespace svc
