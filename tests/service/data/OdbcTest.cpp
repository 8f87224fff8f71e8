/*
 * Runs the service's ODBC wrappers against a data source named Customer, which the fixture backs
 * with a fresh SQLite file holding an empty sms table. Each test connects a COdbcConnection, runs
 * SQL through a COdbcStatement, then fetches rows and reads columns by 1-based index as UTF-16
 * text. Failures are checked through GetLastErrorText on whichever object failed, and a statement
 * must stay usable after one. LockedSourceTest adds a second source, Held, on the same file and
 * locks it through a raw SQLite handle. It then checks that the driver's wait ends at the
 * configured time-out or at the stop event.
 */
#include "service/data/OdbcStatement.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {

using svc::COdbcConnection;
using svc::COdbcStatement;

class OdbcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new fixture, so the sms table starts empty in every test.
        sources.AddSqliteSource("Customer", sources.folder() / "customer.db");
        testsupport::ExecOnFile(sources.folder() / "customer.db",
                   "CREATE TABLE sms(sender TEXT, number TEXT, body TEXT);");
    }

    testsupport::OdbcSources sources;
};

TEST_F(OdbcTest, LongAndNullValuesAreReadWhole)
{
    std::string longText;
    // The letters cycle so the text is not uniform; index 27, for example, holds 'b'.
    for (int i = 0; i < 300; ++i)
        longText.push_back(static_cast<char>('a' + i % 26));
    // 600 characters past the first buffer, and one that fills it exactly.
    const std::string veryLong(1000, 'z');
    const std::string exact(255, 'e');
    testsupport::ExecOnFile(sources.folder() / "customer.db",
               "INSERT INTO sms VALUES('Shop', NULL, '" + longText + "');"
               "INSERT INTO sms VALUES('" + exact + "', '1', '" + veryLong + "');");

    COdbcConnection connection;
    ASSERT_TRUE(connection.Connect(u"Customer")) << connection.GetLastErrorText();
    COdbcStatement statement;
    ASSERT_TRUE(statement.Execute(connection, u"SELECT sender, number, body FROM sms ORDER BY rowid"))
        << statement.GetLastErrorText();

    ASSERT_TRUE(statement.Fetch());
    EXPECT_EQ(statement.Column(1).GetText(), u"Shop");
    // A NULL column comes back as empty text, the same as an empty string would.
    EXPECT_EQ(statement.Column(2).GetText(), u"");
    // Widening each byte to a char16_t works because every character here is ASCII.
    EXPECT_EQ(statement.Column(3).GetText(), std::u16string(longText.begin(), longText.end()));

    ASSERT_TRUE(statement.Fetch());
    EXPECT_EQ(statement.Column(1).GetText(), std::u16string(exact.begin(), exact.end()));
    EXPECT_EQ(statement.Column(3).GetText(), std::u16string(veryLong.begin(), veryLong.end()));

    // Only two rows were inserted, so the third Fetch reports the end.
    EXPECT_FALSE(statement.Fetch());
}

TEST_F(OdbcTest, TextOutsideAsciiArrivesAsUtf16)
{
    // The UTF-8 bytes written to the file must come back as exactly the UTF-16 code units expected
    // below.
    testsupport::ExecOnFile(sources.folder() / "customer.db",
               "INSERT INTO sms VALUES('\xC5\xA0" "ef', '1', '\xD0\x9F\xD1\x80\xD0\xB8 \xE2\x82\xAC');");
    COdbcConnection connection;
    ASSERT_TRUE(connection.Connect(u"Customer")) << connection.GetLastErrorText();
    COdbcStatement statement;
    ASSERT_TRUE(statement.Execute(connection, u"SELECT sender, body FROM sms"));
    ASSERT_TRUE(statement.Fetch());
    EXPECT_EQ(statement.Column(1).GetText(), u"\u0160ef");
    EXPECT_EQ(statement.Column(2).GetText(), u"\u041F\u0440\u0438 \u20AC");
}

TEST_F(OdbcTest, UnknownDataSourceFailsWithADiagnostic)
{
    COdbcConnection connection;
    EXPECT_FALSE(connection.Connect(u"NoSuchSource"));
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_NE(connection.GetLastErrorText().find("not found"), std::string::npos)
        << connection.GetLastErrorText();

    COdbcStatement statement;
    // A statement on a connection that never connected fails with its own error and has no rows to
    // fetch.
    EXPECT_FALSE(statement.Execute(connection, u"SELECT 1"));
    EXPECT_FALSE(statement.GetLastErrorText().empty());
    EXPECT_FALSE(statement.Fetch());
}

TEST_F(OdbcTest, BadSqlFailsWithTheDriversText)
{
    COdbcConnection connection;
    ASSERT_TRUE(connection.Connect(u"Customer"));
    COdbcStatement statement;
    EXPECT_FALSE(statement.Execute(connection, u"SELECT nope FROM missing_table"));
    EXPECT_NE(statement.GetLastErrorText().find("missing_table"), std::string::npos)
        << statement.GetLastErrorText();
    EXPECT_FALSE(statement.Fetch());
    // The statement is usable again after a failure.
    EXPECT_TRUE(statement.Execute(connection, u"SELECT count(*) FROM sms"));
    ASSERT_TRUE(statement.Fetch());
    // The count arrives as text, and it is 0 because this test inserted nothing.
    EXPECT_EQ(statement.Column(1).GetText(), u"0");
}

TEST_F(OdbcTest, DisconnectAndReconnect)
{
    COdbcConnection connection;
    ASSERT_TRUE(connection.Connect(u"Customer"));
    connection.Disconnect();
    EXPECT_FALSE(connection.IsConnected());
    COdbcStatement statement;
    // After Disconnect the same connection object can be connected again, and the existing
    // statement then runs on it.
    EXPECT_FALSE(statement.Execute(connection, u"SELECT 1"));
    EXPECT_TRUE(connection.Connect(u"Customer"));
    EXPECT_TRUE(statement.Execute(connection, u"SELECT 1"));
}

// A source file another program holds locked: the driver would wait for it
// (this one for 100 s). The connect and the statement end at the time-out
// given, or at once at the stop event, with what ended the wait as the error.
struct LockedWaitCase {
    const char* name;
    bool lockBeforeConnect;   // else connected first, and the statement waits
    bool stop;                // ended by the stop event, else by the time-out
    // The exact text GetLastErrorText must return when that wait ends.
    std::string error;
};

class LockedSourceTest : public OdbcTest, public ::testing::WithParamInterface<LockedWaitCase> {};

TEST_P(LockedSourceTest, TheWaitEndsAtTheTimeOutOrTheStop)
{
    const LockedWaitCase& c = GetParam();
    // Held points at the same customer.db as Customer, so a lock taken through holder blocks it.
    sources.AddSqliteSource("Held", sources.folder() / "customer.db", "SQLite3", 100000);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((sources.folder() / "customer.db").c_str(), &holder), SQLITE_OK);
    const auto lock = [&] {
        // The exclusive transaction is never committed, so the lock lasts until holder is closed
        // at the end of the test.
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; INSERT INTO sms VALUES('a', 'b', 'c');", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    };
    platform::PipeEvent stop;
    COdbcConnection connection;
    connection.SetStopEvent(&stop);
    // The time-out cases wait 1 s, which matches the "within 1 s" text. The stop cases wait 600 s,
    // so only the stop set at 300 ms can end them.
    connection.SetTimeouts(svc::OdbcTimeouts{c.stop ? 600 : 1, c.stop ? 600 : 1});
    // The thread does nothing in the time-out cases, but it is joined in every case.
    std::thread stopper([&] {
        if (c.stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.Set();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    // Locking before Connect makes the connect itself wait. Otherwise the connect succeeds, and
    // the statement is what waits.
    if (c.lockBeforeConnect) {
        lock();
        EXPECT_FALSE(connection.Connect(u"Held"));
        EXPECT_EQ(connection.GetLastErrorText(), c.error);
    } else {
        ASSERT_TRUE(connection.Connect(u"Held")) << connection.GetLastErrorText();
        lock();
        COdbcStatement statement;
        EXPECT_FALSE(statement.Execute(connection, u"SELECT count(*) FROM sms"));
        // Stopped tells the two endings apart: true only when the stop event ended the wait.
        EXPECT_EQ(statement.Stopped(), c.stop);
        EXPECT_EQ(statement.GetLastErrorText(), c.error);
        EXPECT_FALSE(statement.Fetch());
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // The 20 s bound is far below the driver's own wait, so passing proves the time-out or stop
    // cut the wait short.
    EXPECT_LT(took, std::chrono::seconds(20)) << "the driver alone would wait 100 s";
    stopper.join();
    // Closing holder rolls back its open transaction and releases the lock.
    sqlite3_close(holder);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, LockedSourceTest,
    ::testing::Values(
        LockedWaitCase{"ConnectTimesOut", true, false, "the data source did not answer within 1 s"},
        LockedWaitCase{"ConnectStops", true, true, "the wait for the data source was ended by a stop"},
        LockedWaitCase{"StatementTimesOut", false, false, "the data source did not answer within 1 s"},
        LockedWaitCase{"StatementStops", false, true, "the wait for the data source was ended by a stop"}),
    [](const ::testing::TestParamInfo<LockedWaitCase>& info) { return std::string(info.param.name); });

} // namespace
