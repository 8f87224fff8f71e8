#include "service/data/OdbcStatement.h"
#include "tests/support/odbc/OdbcSources.h"
#include "tests/support/sqlite/SqliteFile.h"

#include <gtest/gtest.h>

namespace {

using svc::COdbcConnection;
using svc::COdbcStatement;

class OdbcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sources.AddSqliteSource("Customer", sources.folder() / "customer.db");
        testsupport::ExecOnFile(sources.folder() / "customer.db",
                   "CREATE TABLE sms(sender TEXT, number TEXT, body TEXT);");
    }

    testsupport::OdbcSources sources;
};

TEST_F(OdbcTest, LongAndNullValuesAreReadWhole)
{
    std::string longText;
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
    EXPECT_EQ(statement.Column(2).GetText(), u"");
    EXPECT_EQ(statement.Column(3).GetText(), std::u16string(longText.begin(), longText.end()));

    ASSERT_TRUE(statement.Fetch());
    EXPECT_EQ(statement.Column(1).GetText(), std::u16string(exact.begin(), exact.end()));
    EXPECT_EQ(statement.Column(3).GetText(), std::u16string(veryLong.begin(), veryLong.end()));

    EXPECT_FALSE(statement.Fetch());
}

TEST_F(OdbcTest, TextOutsideAsciiArrivesAsUtf16)
{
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
    EXPECT_EQ(statement.Column(1).GetText(), u"0");
}

TEST_F(OdbcTest, DisconnectAndReconnect)
{
    COdbcConnection connection;
    ASSERT_TRUE(connection.Connect(u"Customer"));
    connection.Disconnect();
    EXPECT_FALSE(connection.IsConnected());
    COdbcStatement statement;
    EXPECT_FALSE(statement.Execute(connection, u"SELECT 1"));
    EXPECT_TRUE(connection.Connect(u"Customer"));
    EXPECT_TRUE(statement.Execute(connection, u"SELECT 1"));
}

} // namespace
