/*
 * Runs statements on a connection's shared handles and reads column text in pieces. Execute makes
 * a statement handle that holds the connection's handles and sets the query time-out. It then runs
 * SQLExecDirectW through RunOdbcCall, with SQLCancel as the cancel, and an execution that was left
 * keeps its own copy of the handle. Fetch and COdbcColumn::GetText work on the open handle.
 * GetLastErrorText gives the wait's reason first, then the connection's, then the statement's
 * diagnostics.
 */
#include "service/data/OdbcStatement.h"

#include "service/data/OdbcCall.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <vector>

namespace svc {

namespace {

// 255 UTF-16 units and the terminator: enough for most values in one call.
constexpr SQLLEN kFirstBufferBytes = 512;

// Bounded by the buffer too, so a count larger than what was read cannot run past it.
void AppendUnits(std::u16string& text, const std::vector<SQLWCHAR>& buffer, size_t units)
{
    for (size_t i = 0; i < units && i < buffer.size(); ++i)
        text.push_back(static_cast<char16_t>(buffer[i]));
}

// Used when the driver gives no length, a negative indicator other than SQL_NULL_DATA.
size_t UnitsUpToTerminator(const std::vector<SQLWCHAR>& buffer)
{
    size_t n = 0;
    while (n < buffer.size() && buffer[n] != 0)
        ++n;
    return n;
}

} // namespace

std::u16string COdbcColumn::GetText() const
{
    std::u16string text;
    if (statement_ == SQL_NULL_HSTMT)
        return text;
    SQLLEN bufferBytes = kFirstBufferBytes;
    // A value that does not fit arrives in pieces, each call continuing where
    // the last one stopped, until the driver says the rest fitted.
    for (;;) {
        // The size is counted in units: the first 512 bytes give 256 units.
        std::vector<SQLWCHAR> buffer(static_cast<size_t>(bufferBytes) / sizeof(SQLWCHAR), 0);
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement_, number_, SQL_C_WCHAR, buffer.data(),
                                        bufferBytes, &indicator);
        // The column was already read to its end by an earlier call.
        if (rc == SQL_NO_DATA)
            return text;
        if (!SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA)
            return text;
        // One unit is kept for the driver's terminator: 256 units hold 255 of text.
        const size_t capacityUnits = buffer.size() - 1;
        if (rc == SQL_SUCCESS) {
            // The indicator counts bytes: 20 bytes are 10 units.
            const size_t units = indicator >= 0
                                     ? static_cast<size_t>(indicator) / sizeof(SQLWCHAR)
                                     : UnitsUpToTerminator(buffer);
            AppendUnits(text, buffer, std::min(units, capacityUnits));
            return text;
        }
        // SQL_SUCCESS_WITH_INFO: the buffer is full, the rest is still to come.
        if (indicator >= 0 && static_cast<size_t>(indicator) / sizeof(SQLWCHAR) <= capacityUnits) {
            // Information of another kind: the value did fit after all.
            AppendUnits(text, buffer, static_cast<size_t>(indicator) / sizeof(SQLWCHAR));
            return text;
        }
        // A value of 600 units (1200 bytes) gives 255 units here, and 1200 - 510 = 690 bytes
        // remain. The next buffer is 692 bytes, holding 345 units of text, so the rest arrives in
        // one call.
        AppendUnits(text, buffer, capacityUnits);
        // With no length known, the buffer keeps its size and each call takes up to 255 more
        // units.
        if (indicator >= 0) {
            // The rest and its terminator in one call.
            const SQLLEN rest = indicator - static_cast<SQLLEN>(capacityUnits * sizeof(SQLWCHAR));
            bufferBytes = rest + static_cast<SQLLEN>(sizeof(SQLWCHAR));
        }
    }
}

OdbcStatementHandle::OdbcStatementHandle(std::shared_ptr<OdbcHandles> owner) : connection(std::move(owner))
{
    // A null handle makes Execute return false before anything runs.
    if (!connection || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection->dbc, &handle)))
        handle = SQL_NULL_HSTMT;
}

OdbcStatementHandle::~OdbcStatementHandle()
{
    if (handle != SQL_NULL_HSTMT) {
        // Freed while connection still holds the connection handles, since members are destroyed
        // after this body.
        SQLFreeStmt(handle, SQL_CLOSE);
        SQLFreeHandle(SQL_HANDLE_STMT, handle);
    }
}

COdbcStatement::~COdbcStatement()
{
    Close();
}

void COdbcStatement::Close()
{
    statement_.reset();
    open_ = false;
}

bool COdbcStatement::Execute(const COdbcConnection& connection, const std::u16string& sql)
{
    // Only this object's share is dropped; an execution left running still holds its handle.
    Close();
    fetchFailed_ = false;
    stopped_ = false;
    waitError_.clear();
    connection_ = &connection;
    // A connect that a stop cut short leaves no connection: that is the stop.
    const platform::PipeEvent* stop = connection.StopEvent();
    if (stop && stop->IsSet()) {
        stopped_ = true;
        waitError_ = OdbcStoppedText();
        return false;
    }
    // Returns false with no statement, so GetLastErrorText reports that it is not connected.
    if (!connection.IsConnected())
        return false;
    auto statement = std::make_shared<OdbcStatementHandle>(connection.Handles());
    if (statement->handle == SQL_NULL_HSTMT)
        return false;
    // Kept before executing, so a failed SQLExecDirectW's diagnostics can be read from it.
    statement_ = statement;
    // The same value is given to the driver and used as the wait: 120 s gives 120000 ms.
    const int seconds = connection.Timeouts().querySeconds;
    SQLSetStmtAttrW(statement->handle, SQL_ATTR_QUERY_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), 0);
    std::vector<SQLWCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    const OdbcCallResult result = RunOdbcCall(
        [statement, text = std::move(text)]() mutable { return SQLExecDirectW(statement->handle, text.data(), SQL_NTS); },
        [statement] { SQLCancel(statement->handle); }, connection.StopEvent(), seconds * 1000);
    if (result.end != OdbcCallResult::End::Returned) {
        // The execution goes on alone and frees the handle when it ends.
        statement_.reset();
        stopped_ = result.end == OdbcCallResult::End::Stopped;
        waitError_ = stopped_ ? OdbcStoppedText() : OdbcTimedOutText(seconds);
        return false;
    }
    // Fetch refuses to run unless this succeeded.
    open_ = SQL_SUCCEEDED(result.rc);
    return open_;
}

std::string COdbcStatement::GetLastErrorText() const
{
    if (!waitError_.empty())
        return waitError_;
    // No handle: the connection was not usable, or no statement could be allocated.
    if (!statement_) {
        if (connection_ && !connection_->IsConnected())
            return "Not connected to the data source";
        return connection_ ? connection_->GetLastErrorText() : std::string();
    }
    return OdbcDiagnosticText(SQL_HANDLE_STMT, statement_->handle);
}

bool COdbcStatement::Fetch()
{
    fetchFailed_ = false;
    if (!open_)
        return false;
    const SQLRETURN rc = SQLFetch(statement_->handle);
    // SQL_NO_DATA ends the rows normally and is not a failure.
    fetchFailed_ = !SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA;
    return SQL_SUCCEEDED(rc);
}

} // namespace svc
