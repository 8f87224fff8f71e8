/*
 * Wraps the ODBC environment, the connection handles and diagnostic text. Connect makes fresh
 * handles in the shared environment and runs SQLConnectW through RunOdbcCall, with the login
 * time-out as its limit. It keeps the handles only when the driver returned success. After a stop
 * or a time-out, the handles stay with the connect's thread through its shared copy. Each handle
 * is freed by its last owner, and the environment is freed after every connection made in it.
 */
#include "service/data/OdbcConnection.h"

#include "platform/text/Utf.h"
#include "service/data/OdbcCall.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <vector>

// ToSql and OdbcDiagnosticText copy units one to one between char16_t and SQLWCHAR, which holds
// only with the same size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");

namespace svc {

namespace {

// SQLGetDiagRecW's buffer length in characters; a longer message is cut and the call still counts
// as succeeded.
constexpr SQLSMALLINT kMessageChars = 512;

std::vector<SQLWCHAR> ToSql(const std::u16string& text)
{
    std::vector<SQLWCHAR> out(text.begin(), text.end());
    // The terminator lets the driver find the end, since every string is passed with SQL_NTS.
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
    // Stops at the terminator or at the buffer's end, whichever comes first.
    for (SQLSMALLINT i = 0; i < kMessageChars && message[i] != 0; ++i)
        text.push_back(static_cast<char16_t>(message[i]));
    return platform::Utf16ToUtf8(text);
}

std::string OdbcStoppedText()
{
    return "the wait for the data source was ended by a stop";
}

std::string OdbcTimedOutText(int seconds)
{
    return "the data source did not answer within " + std::to_string(seconds) + " s";
}

OdbcEnvironment::OdbcEnvironment()
{
    // A failed allocation leaves env null, so OdbcHandles never allocates a connection in it.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        env = SQL_NULL_HENV;
    else
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
}

OdbcEnvironment::~OdbcEnvironment()
{
    if (env != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, env);
}

OdbcHandles::OdbcHandles(std::shared_ptr<OdbcEnvironment> owner) : environment(std::move(owner))
{
    // A missing or failed environment leaves dbc null, which Connect checks before anything else.
    if (!environment || environment->env == SQL_NULL_HENV
        || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment->env, &dbc)))
        dbc = SQL_NULL_HDBC;
}

OdbcHandles::~OdbcHandles()
{
    // connected is set only by a successful connect, so an unconnected handle is freed without
    // SQLDisconnect.
    if (connected)
        SQLDisconnect(dbc);
    if (dbc != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

bool COdbcConnection::Connect(const std::u16string& dsn, const std::u16string& user,
                              const std::u16string& password)
{
    // The old connection is dropped even if this connect fails, so a failed Connect leaves
    // IsConnected false.
    Disconnect();
    lastError_.clear();
    auto handles = std::make_shared<OdbcHandles>(environment_);
    if (handles->dbc == SQL_NULL_HDBC)
        return false;
    // Drivers that know the attribute end the connect themselves; the wait
    // below is bounded whether they do or not.
    SQLSetConnectAttrW(handles->dbc, SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeouts_.loginSeconds)), 0);
    // The lambda owns terminated copies of the strings, so a connect left running still has them
    // after Connect returns; an empty user or password is passed as null.
    auto connect = [handles, sqlDsn = ToSql(dsn), sqlUser = ToSql(user), sqlPassword = ToSql(password),
                    noUser = user.empty(), noPassword = password.empty()]() mutable {
        const SQLRETURN rc = SQLConnectW(handles->dbc, sqlDsn.data(), SQL_NTS, noUser ? nullptr : sqlUser.data(),
                                         SQL_NTS, noPassword ? nullptr : sqlPassword.data(), SQL_NTS);
        // Written on the call's thread; Connect reads it only after the call Returned.
        handles->connected = SQL_SUCCEEDED(rc);
        return rc;
    };
    // No cancel is given, so a connect that was left runs until the driver returns; loginSeconds
    // 15 gives a wait of 15000 ms.
    const OdbcCallResult result = RunOdbcCall(connect, {}, stop_, timeouts_.loginSeconds * 1000);
    switch (result.end) {
    case OdbcCallResult::End::Stopped: lastError_ = OdbcStoppedText(); return false;
    case OdbcCallResult::End::TimedOut: lastError_ = OdbcTimedOutText(timeouts_.loginSeconds); return false;
    case OdbcCallResult::End::Returned: break;
    }
    if (!SQL_SUCCEEDED(result.rc)) {
        lastError_ = OdbcDiagnosticText(SQL_HANDLE_DBC, handles->dbc);
        return false;
    }
    // Only a successful connect fills handles_, which Disconnect above left empty.
    handles_ = std::move(handles);
    return true;
}

void COdbcConnection::Disconnect()
{
    // A statement still running on the handles keeps them until it ends.
    handles_.reset();
}

} // namespace svc
