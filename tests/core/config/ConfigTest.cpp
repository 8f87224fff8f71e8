#include "core/settings/Config.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using msg::MessengerConfig;
using msg::ParseConfigText;

TEST(Config, ValuesCommentsAndUnknownKeys)
{
    MessengerConfig c;
    std::vector<std::string> errors;
    ParseConfigText("# comment\n\n  connect_host = 127.0.0.1 \r\nport=8080\nnew_key = x\n"
                    "app_hash = ABC\ncontainer_password = p=w\n",
                    c, &errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(c.connectHost, "127.0.0.1");
    EXPECT_EQ(c.gatewayHost, MessengerConfig{}.gatewayHost); // untouched
    EXPECT_EQ(c.port, 8080);
    EXPECT_EQ(c.appHash, "ABC");
    EXPECT_EQ(c.containerPassword, "p=w"); // only the first '=' separates
}

TEST(Config, BadLinesAreReportedAndKeepTheOldValue)
{
    const char* bad[] = {"port = 0", "port = 70000", "port = 80x", "port =", "no separator",
                         "connect_timeout_ms = -5", "gateway_host ="};
    for (const char* line : bad) {
        MessengerConfig c;
        std::vector<std::string> errors;
        ParseConfigText(line, c, &errors);
        EXPECT_EQ(errors.size(), 1u) << line;
        EXPECT_EQ(c.port, 80) << line;
        EXPECT_EQ(c.connectTimeoutMs, MessengerConfig{}.connectTimeoutMs) << line;
        EXPECT_EQ(c.gatewayHost, MessengerConfig{}.gatewayHost) << line;
    }
}

TEST(Config, UserFileOverridesTheInstalledOne)
{
    testsupport::IsolatedUserDirs dirs;
    std::filesystem::create_directories(dirs.config() / "Messenger");
    ASSERT_TRUE(testsupport::WriteFileBytes(dirs.config() / "Messenger" / "messenger.conf",
                                            "connect_host = 127.0.0.1\nport = 4321\n"));
    const MessengerConfig c = msg::LoadConfig();
    EXPECT_EQ(c.connectHost, "127.0.0.1");
    EXPECT_EQ(c.port, 4321);
    EXPECT_EQ(c.containerPassword, "velmora"); // from the installed file or the defaults
}

TEST(Config, ReplyLimitDefaultsTo64MiBAndRefusesNothingOrLess)
{
    EXPECT_EQ(MessengerConfig{}.maxReplyBytes, 64 * 1024 * 1024);
    MessengerConfig c;
    std::vector<std::string> errors;
    ParseConfigText("max_reply_bytes = 4096\nmax_reply_bytes = 0\nmax_reply_bytes = -1\nmax_reply_bytes = 1k\n", c,
                    &errors);
    EXPECT_EQ(c.maxReplyBytes, 4096);
    EXPECT_EQ(errors.size(), 3u);
}
