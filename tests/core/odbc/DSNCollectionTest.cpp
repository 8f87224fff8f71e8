/*
 * Checks CDSNCollection, which lists ODBC data source names one fetch at a time. GetFirstDsn and
 * then GetNextDsn each set LastCode and LastMessage, and SQL_NO_DATA with a fixed message follows
 * once the list is spent. Each test body runs through RunInChild on data sources set up by
 * OdbcSources and returns true or false. Check prints the label of any failed condition to stderr.
 * The last test shows that such a source really connects to its SQLite file.
 */
#include "core/odbc/DSNCollection.h"
#include "platform/text/Utf.h"
#include "tests/support/odbc/ChildProcess.h"
#include "tests/support/odbc/OdbcSources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

using testsupport::OdbcSources;
using testsupport::RunInChild;

// The settings dialog's walk: names while the last code is 0.
std::multiset<std::string> ListAll(msg::CDSNCollection& dsns)
{
    // A multiset is used, so a name listed twice would appear as two entries and fail the
    // comparison.
    std::multiset<std::string> names;
    bool first = true;
    // The loop ends on any code other than SQL_SUCCESS, an error as well as SQL_NO_DATA, so a
    // failing collection cannot keep it running.
    while (dsns.LastCode() == SQL_SUCCESS) {
        const std::u16string name = first ? dsns.GetFirstDsn() : dsns.GetNextDsn();
        first = false;
        // The fetch that ends the list returns an empty name with SQL_NO_DATA; checking the code
        // again keeps that name out of the set.
        if (dsns.LastCode() == SQL_SUCCESS)
            names.insert(platform::Utf16ToUtf8(name));
    }
    return names;
}

bool Check(bool condition, const char* what)
{
    if (!condition)
        std::fprintf(stderr, "check failed: %s\n", what);
    // The condition is returned unchanged so checks chain with &&, which stops at the first
    // failure.
    return condition;
}

TEST(DSNCollection, ListsEveryDataSourceOfThePrivateConfiguration)
{
    const auto result = RunInChild([] {
        OdbcSources sources;
        sources.AddSqliteSource("Orders", sources.folder() / "orders.db");
        sources.AddSqliteSource("Contacts 2024", sources.folder() / "contacts.db");
        msg::CDSNCollection dsns;
        // A constructor that failed would leave a code other than SQL_SUCCESS, and ListAll would
        // then fetch nothing.
        if (!Check(dsns.LastCode() == SQL_SUCCESS && dsns.LastMessage().empty(), "construct"))
            return false;
        const auto names = ListAll(dsns);
        // Names containing spaces and digits must come back exactly as they were written.
        return Check(names == std::multiset<std::string>{"Orders", "Contacts 2024"}, "two names")
            && Check(dsns.LastCode() == SQL_NO_DATA, "ends with no data")
            && Check(dsns.LastMessage() == u"No more DSNs to enumerate", "end message");
    });
    EXPECT_TRUE(result.ok) << result.message;
}

TEST(DSNCollection, NoDataSourcesEndsAtTheFirstFetchWithoutAnError)
{
    const auto result = RunInChild([] {
        OdbcSources sources;
        msg::CDSNCollection dsns;
        // With no sources the very first fetch already ends the list, giving an empty name, no
        // data and the end message rather than an error.
        const std::u16string name = dsns.GetFirstDsn();
        return Check(name.empty(), "no name")
            && Check(dsns.LastCode() == SQL_NO_DATA, "no data")
            && Check(dsns.LastMessage() == u"No more DSNs to enumerate", "message");
    });
    EXPECT_TRUE(result.ok) << result.message;
}

TEST(DSNCollection, FetchAfterTheEndKeepsReportingNoData)
{
    const auto result = RunInChild([] {
        OdbcSources sources;
        sources.AddSqliteSource("Only", sources.folder() / "only.db");
        msg::CDSNCollection dsns;
        const bool firstOk = dsns.GetFirstDsn() == u"Only" && dsns.LastCode() == SQL_SUCCESS;
        // The fetch past the only source must give an empty name and SQL_NO_DATA.
        const bool nextEmpty = dsns.GetNextDsn().empty() && dsns.LastCode() == SQL_NO_DATA;
        return Check(firstOk, "first") && Check(nextEmpty, "next");
    });
    EXPECT_TRUE(result.ok) << result.message;
}

// The fixture's data sources are real: a connection through the driver
// manager reaches the SQLite file named in odbc.ini.
TEST(OdbcSourcesFixture, DataSourceConnectsToItsDatabaseFile)
{
    const auto result = RunInChild([] {
        OdbcSources sources;
        const auto file = sources.folder() / "real.db";
        sources.AddSqliteSource("RealFile", file);
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        // The connection is made by data source name alone, with no user and no password.
        const SQLRETURN connected = SQLConnect(dbc, (SQLCHAR*)"RealFile", SQL_NTS, nullptr, 0, nullptr, 0);
        if (!Check(SQL_SUCCEEDED(connected), "connect"))
            return false;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        // Creating a table writes to the database, so the file exists afterwards only if the
        // connection reached it.
        const SQLRETURN executed = SQLExecDirect(stmt, (SQLCHAR*)"CREATE TABLE t(x)", SQL_NTS);
        // Handles are freed in reverse order of allocation: the statement, then the connection
        // after disconnecting, then the environment.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        // SQL_SUCCEEDED accepts success with info as well as plain success.
        return Check(SQL_SUCCEEDED(executed), "create") && Check(std::filesystem::exists(file), "file");
    });
    EXPECT_TRUE(result.ok) << result.message;
}

} // namespace
