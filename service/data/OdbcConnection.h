#pragma once
// The service's connection to the customer's ODBC data source. The controller
// owns one; the workers run their statements on it (each with its own
// COdbcStatement).

#include <sql.h>

#include <atomic>
#include <string>

namespace svc {

class COdbcConnection {
public:
    COdbcConnection();
    ~COdbcConnection();
    COdbcConnection(const COdbcConnection&) = delete;
    COdbcConnection& operator=(const COdbcConnection&) = delete;

    // Connects afresh (an empty user or password is left to the data source's
    // own stored credentials).
    bool Connect(const std::u16string& dsn, const std::u16string& user = {},
                 const std::u16string& password = {});
    void Disconnect();
    bool IsConnected() const { return connected_; }
    // The first diagnostic record of the connection handle, as UTF-8.
    std::string GetLastErrorText() const;

    SQLHDBC Handle() const { return dbc_; }

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    std::atomic<bool> connected_{false};
};

// The message of diagnostic record 1 of a handle, as UTF-8 (empty when none).
std::string OdbcDiagnosticText(SQLSMALLINT handleType, SQLHANDLE handle);

} // namespace svc
