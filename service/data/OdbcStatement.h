#pragma once
// One statement on the customer's data source and the reader of one column of
// its current row. Each worker thread keeps its own statement.

#include "service/data/OdbcConnection.h"

#include <sql.h>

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

class COdbcStatement {
public:
    COdbcStatement() = default;
    ~COdbcStatement();
    COdbcStatement(const COdbcStatement&) = delete;
    COdbcStatement& operator=(const COdbcStatement&) = delete;

    void Close();
    bool Execute(const COdbcConnection& connection, const std::u16string& sql);
    // Diagnostic text of the last failure (the connection's when no statement
    // handle could be made), as UTF-8.
    std::string GetLastErrorText() const;
    bool Fetch();
    // True when the last Fetch ended on an error rather than after the last row.
    bool FetchFailed() const { return fetchFailed_; }
    // A reader of 1-based column n of the current row.
    COdbcColumn Column(SQLUSMALLINT n) const { return COdbcColumn(statement_, n); }

private:
    SQLHSTMT statement_ = SQL_NULL_HSTMT;
    const COdbcConnection* connection_ = nullptr;
    bool open_ = false;
    bool fetchFailed_ = false;
};

} // namespace svc
