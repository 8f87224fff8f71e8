/*
 * Tests the messenger config parser and loader. ParseConfigText fills a MessengerConfig from key =
 * value lines and reports each unusable line as a ConfigProblem that names its file, line, key and
 * the value still in effect. ConfigProblemText turns a problem into the message shown to the user.
 * LoadConfig lets the user's file override the installed one, and it reports problems either as
 * structures or as text lines.
 */
#include "core/settings/Config.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using msg::ConfigProblem;
using msg::MessengerConfig;
using msg::ParseConfigText;

TEST(Config, ValuesAndComments)
{
    MessengerConfig c;
    std::vector<ConfigProblem> problems;
    // Leading and trailing spaces, a CRLF ending, a comment line and a blank line are all
    // accepted.
    ParseConfigText("# comment\n\n  connect_host = 127.0.0.1 \r\nport=8080\n"
                    "app_hash = ABC\ncontainer_password = p=w\nodbc_login_timeout_s = 3\nodbc_query_timeout_s = 40\n",
                    c, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(c.connectHost, "127.0.0.1");
    // A key absent from the text keeps its default.
    EXPECT_EQ(c.gatewayHost, MessengerConfig{}.gatewayHost); // untouched
    EXPECT_EQ(c.port, 8080);
    EXPECT_EQ(c.appHash, "ABC");
    EXPECT_EQ(c.containerPassword, "p=w"); // only the first '=' separates
    EXPECT_EQ(c.odbcLoginTimeoutS, 3);
    EXPECT_EQ(c.odbcQueryTimeoutS, 40);
}

// Each unusable line is reported with its line and key; the value in effect
// stays what it was before that line.
TEST(Config, BadLinesAreReportedWithTheValueInEffect)
{
    const struct Case {
        const char* line;
        ConfigProblem::Kind kind;
        const char* key;
        // The value the field keeps: the default, since this line is the only setting.
        const char* inEffect;
    } cases[] = {
        {"port = 18o89", ConfigProblem::Kind::BadValue, "port", "80"},
        {"port = 70000", ConfigProblem::Kind::BadValue, "port", "80"},
        {"port = 0", ConfigProblem::Kind::BadValue, "port", "80"},
        {"port =", ConfigProblem::Kind::BadValue, "port", "80"},
        {"port = -1", ConfigProblem::Kind::BadValue, "port", "80"},
        {"connect_timeout_ms = soon", ConfigProblem::Kind::BadValue, "connect_timeout_ms", "15000"},
        {"connect_timeout_ms = -5", ConfigProblem::Kind::BadValue, "connect_timeout_ms", "15000"},
        {"idle_timeout_ms = 1.5", ConfigProblem::Kind::BadValue, "idle_timeout_ms", "60000"},
        {"gateway_host =", ConfigProblem::Kind::BadValue, "gateway_host", "api.quelvix.com"},
        {"prot = 8080", ConfigProblem::Kind::UnknownKey, "prot", ""},
        {"no separator", ConfigProblem::Kind::NotKeyValue, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        MessengerConfig config;
        std::vector<ConfigProblem> problems;
        ParseConfigText(std::string("# first line\n\n") + c.line + "\n", config, &problems, "/etc/x.conf");
        ASSERT_EQ(problems.size(), 1u);
        const ConfigProblem& p = problems[0];
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.line, 3);
        EXPECT_EQ(p.key, c.key);
        EXPECT_EQ(p.inEffect, c.inEffect);
        EXPECT_EQ(p.file, "/etc/x.conf");
        const std::string text = msg::ConfigProblemText(p);
        // The message starts with the file and line and names the key.
        EXPECT_NE(text.find("/etc/x.conf, line 3: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.key), std::string::npos) << text;
        if (c.kind == ConfigProblem::Kind::BadValue) {
            // Only bad values report the value that stays in effect.
            EXPECT_NE(text.find(std::string("stays \"") + c.inEffect + "\""), std::string::npos) << text;
        }
        // Nothing changed.
        EXPECT_EQ(config.port, 80);
        EXPECT_EQ(config.connectTimeoutMs, MessengerConfig{}.connectTimeoutMs);
        EXPECT_EQ(config.idleTimeoutMs, MessengerConfig{}.idleTimeoutMs);
        EXPECT_EQ(config.gatewayHost, MessengerConfig{}.gatewayHost);
    }
}

TEST(Config, ValueInEffectIsWhatAnEarlierLineGave)
{
    MessengerConfig c;
    std::vector<ConfigProblem> problems;
    // The second port is out of range, so the first line's 8080 stays in effect and is reported.
    ParseConfigText("port = 8080\nport = 80800\n", c, &problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_EQ(problems[0].inEffect, "8080");
    // A numeric problem carries the allowed range, here 1 to 65535.
    EXPECT_TRUE(problems[0].number);
    EXPECT_EQ(problems[0].min, 1);
    EXPECT_EQ(problems[0].max, 65535);
    EXPECT_EQ(c.port, 8080);
}

TEST(Config, LineWithoutSeparatorIsNotRepeated)
{
    // It may be a password that lost its '='.
    MessengerConfig c;
    std::vector<ConfigProblem> problems;
    ParseConfigText("container_password s3cret\n", c, &problems);
    ASSERT_EQ(problems.size(), 1u);
    // The line's text never appears in the message.
    EXPECT_EQ(msg::ConfigProblemText(problems[0]).find("s3cret"), std::string::npos);
}

TEST(Config, UserFileOverridesTheInstalledOneAndProblemsNameTheirFile)
{
    // Isolated user directories keep the test away from the real user config.
    testsupport::IsolatedUserDirs dirs;
    std::filesystem::create_directories(dirs.config() / "Messenger");
    const auto file = dirs.config() / "Messenger" / "messenger.conf";
    // Only the third line is bad, so two values apply and one problem is reported.
    ASSERT_TRUE(testsupport::WriteFileBytes(file, "connect_host = 127.0.0.1\nport = 4321\nidle_timeout_ms = x\n"));
    std::vector<ConfigProblem> problems;
    const MessengerConfig c = msg::LoadConfig(&problems);
    EXPECT_EQ(c.connectHost, "127.0.0.1");
    EXPECT_EQ(c.port, 4321);
    // A key missing from the user file still comes from below it.
    EXPECT_EQ(c.containerPassword, "velmora"); // from the installed file or the defaults
    ASSERT_EQ(problems.size(), 1u);
    // The problem names the user file it came from.
    EXPECT_EQ(problems[0].file, file);
    EXPECT_EQ(problems[0].line, 3);
    EXPECT_EQ(problems[0].key, "idle_timeout_ms");

    std::vector<std::string> lines;
    // The string overload gives each problem as its ConfigProblemText line.
    msg::LoadConfig(&lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], msg::ConfigProblemText(problems[0]));
}

TEST(Config, ReplyLimitDefaultsTo64MiBAndRefusesNothingOrLess)
{
    // That is 67108864 bytes.
    EXPECT_EQ(MessengerConfig{}.maxReplyBytes, 64 * 1024 * 1024);
    MessengerConfig c;
    std::vector<std::string> errors;
    ParseConfigText("max_reply_bytes = 4096\nmax_reply_bytes = 0\nmax_reply_bytes = -1\nmax_reply_bytes = 1k\n", c,
                    &errors);
    EXPECT_EQ(c.maxReplyBytes, 4096);
    EXPECT_EQ(errors.size(), 3u);
}
