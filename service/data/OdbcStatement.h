#pragma once
// One statement on the customer's data source and the reader of one column of
// its current row. Each worker thread keeps its own statement.

#include "service/data/OdbcConnection.h"

#include <sql.h>

#include <memory>
#include <string>

namespace svc {

class COdbcColumn {
public:
    COdbcColumn(SQLHSTMT statement, SQLUSMALLINT number) : statement_(statement), number_(number) {}

    // The whole value as UTF-16 however long it is; NULL and errors give the
    // empty text.
    std::u16string GetText() const;

private:
    SQLHSTMT statement_;
    SQLUSMALLINT number_;
};

// One statement handle; the last owner (the statement, or an execution that
// was left running at a stop) frees it, before the connection it belongs to.
struct OdbcStatementHandle {
    explicit OdbcStatementHandle(std::shared_ptr<OdbcHandles> connection);
    ~OdbcStatementHandle();
    OdbcStatementHandle(const OdbcStatementHandle&) = delete;
    OdbcStatementHandle& operator=(const OdbcStatementHandle&) = delete;

    std::shared_ptr<OdbcHandles> connection;
    SQLHSTMT handle = SQL_NULL_HSTMT;
};

class COdbcStatement {
public:
    COdbcStatement() = default;
    ~COdbcStatement();
    COdbcStatement(const COdbcStatement&) = delete;
    COdbcStatement& operator=(const COdbcStatement&) = delete;

    void Close();
    // Runs the statement; the wait for it ends at the connection's stop event
    // (the statement is then cancelled) or at its query time-out.
    bool Execute(const COdbcConnection& connection, const std::u16string& sql);
    // True when the last Execute was left at the stop event.
    bool Stopped() const { return stopped_; }
    // Diagnostic text of the last failure (the connection's when no statement
    // handle could be made), as UTF-8.
    std::string GetLastErrorText() const;
    bool Fetch();
    // True when the last Fetch ended on an error rather than after the last row.
    bool FetchFailed() const { return fetchFailed_; }
    // A reader of 1-based column n of the current row.
    COdbcColumn Column(SQLUSMALLINT n) const { return COdbcColumn(Handle(), n); }

private:
    SQLHSTMT Handle() const { return statement_ ? statement_->handle : SQL_NULL_HSTMT; }

    std::shared_ptr<OdbcStatementHandle> statement_;
    const COdbcConnection* connection_ = nullptr;
    std::string waitError_;   // why the wait for the driver was ended
    bool open_ = false;
    bool fetchFailed_ = false;
    bool stopped_ = false;
};

} // namespace svc
