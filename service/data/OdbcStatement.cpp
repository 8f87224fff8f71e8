#include "service/data/OdbcStatement.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <vector>

namespace svc {

namespace {

// 255 UTF-16 units and the terminator: enough for most values in one call.
constexpr SQLLEN kFirstBufferBytes = 512;

void AppendUnits(std::u16string& text, const std::vector<SQLWCHAR>& buffer, size_t units)
{
    for (size_t i = 0; i < units && i < buffer.size(); ++i)
        text.push_back(static_cast<char16_t>(buffer[i]));
}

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
        std::vector<SQLWCHAR> buffer(static_cast<size_t>(bufferBytes) / sizeof(SQLWCHAR), 0);
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement_, number_, SQL_C_WCHAR, buffer.data(),
                                        bufferBytes, &indicator);
        if (rc == SQL_NO_DATA)
            return text;
        if (!SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA)
            return text;
        const size_t capacityUnits = buffer.size() - 1;
        if (rc == SQL_SUCCESS) {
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
        AppendUnits(text, buffer, capacityUnits);
        if (indicator >= 0) {
            // The rest and its terminator in one call.
            const SQLLEN rest = indicator - static_cast<SQLLEN>(capacityUnits * sizeof(SQLWCHAR));
            bufferBytes = rest + static_cast<SQLLEN>(sizeof(SQLWCHAR));
        }
    }
}

COdbcStatement::~COdbcStatement()
{
    Close();
}

void COdbcStatement::Close()
{
    if (statement_ != SQL_NULL_HSTMT) {
        SQLFreeStmt(statement_, SQL_CLOSE);
        SQLFreeHandle(SQL_HANDLE_STMT, statement_);
        statement_ = SQL_NULL_HSTMT;
    }
    open_ = false;
}

bool COdbcStatement::Execute(const COdbcConnection& connection, const std::u16string& sql)
{
    Close();
    fetchFailed_ = false;
    connection_ = &connection;
    if (!connection.IsConnected()
        || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &statement_))) {
        statement_ = SQL_NULL_HSTMT;
        return false;
    }
    std::vector<SQLWCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    open_ = SQL_SUCCEEDED(SQLExecDirectW(statement_, text.data(), SQL_NTS));
    return open_;
}

std::string COdbcStatement::GetLastErrorText() const
{
    if (statement_ == SQL_NULL_HSTMT) {
        if (connection_ && !connection_->IsConnected())
            return "Not connected to the data source";
        return connection_ ? connection_->GetLastErrorText() : std::string();
    }
    return OdbcDiagnosticText(SQL_HANDLE_STMT, statement_);
}

bool COdbcStatement::Fetch()
{
    fetchFailed_ = false;
    if (!open_)
        return false;
    const SQLRETURN rc = SQLFetch(statement_);
    fetchFailed_ = !SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA;
    return SQL_SUCCEEDED(rc);
}

} // namespace svc
