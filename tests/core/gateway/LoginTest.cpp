// The login sequence against the fake gateway, without windows.

#include "GatewayFixture.h"

#include "core/gateway/Login.h"
#include "core/settings/AppSettings.h"

#include <thread>

using namespace gwtest;
using msg::LoginOutcome;
using msg::RememberOutcome;
using testsupport::ReplyShape;

namespace {

// SetUp clears the client's account and application id, so each login has to establish them
// itself. The fake gateway accepts only the fixture's user and password.
class LoginTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        client->ClearAccount();
        client->SetClientAppId({});
        gateway.SetAccount(kUser, kPassword);
    }

    // The last field is a sender name that the client lists after the gateway's own senders.
    msg::LoginRequest Request(const std::string& password = kPassword, bool remember = false) const
    {
        return msg::LoginRequest{kUser, password, remember, "Alphanumeric"};
    }

    // Each call uses a fresh CLogin on the same client and store, and status texts go to the
    // fixture's window.
    msg::LoginResult Run(const msg::LoginRequest& request)
    {
        msg::CLogin login(*client, store.db());
        return login.Run(request, window);
    }

    testsupport::TestDatabase store;
};

} // namespace

TEST_F(LoginTest, GoodLoginStoresTheAccountSendersAndOneApplicationId)
{
    // "ACME;1" is expected to be stored and listed as "ACME", with the part from ';' on dropped.
    gateway.SetSenderLines({"ACME;1", "Shop42"});
    const auto result = Run(Request());
    EXPECT_EQ(result.outcome, LoginOutcome::LoggedIn);
    EXPECT_EQ(result.remember, RememberOutcome::NotAsked);
    EXPECT_EQ(client->UserName(), kUser);
    EXPECT_EQ(client->SenderNames(), (std::vector<std::string>{"ACME", "Shop42", "Alphanumeric"}));
    EXPECT_EQ(store.Value("SELECT group_concat(NAME, '|') FROM (SELECT NAME FROM tblRegSenders ORDER BY PKID)"),
              "ACME|Shop42");
    const auto options = store.Rows("SELECT `APPID`, `USERNAME` FROM tblOptions;");
    ASSERT_EQ(options.size(), 1u);
    // The application id the login creates must be 22 characters long, stored once with the user
    // name, and the same as the client's.
    EXPECT_EQ(options[0][0].size(), 22u);
    EXPECT_EQ(options[0][1], kUser);
    EXPECT_EQ(client->ClientAppId(), options[0][0]);
    // The exchanges went credit first, then the sender names.
    ASSERT_EQ(gateway.Requests().size(), 2u);
    EXPECT_EQ(gateway.Requests()[0].path, testsupport::kCommandPath);
    EXPECT_EQ(gateway.Requests()[1].path, testsupport::kSendersPath);

    // A second login keeps the installation's id.
    client->ClearAccount();
    // After a second login the tblOptions rows must be identical, so the first application id is
    // reused rather than replaced.
    EXPECT_EQ(Run(Request()).outcome, LoginOutcome::LoggedIn);
    EXPECT_EQ(store.Rows("SELECT `APPID`, `USERNAME` FROM tblOptions;"), options);
    EXPECT_EQ(client->SenderNames(), (std::vector<std::string>{"ACME", "Shop42", "Alphanumeric"}));
}

TEST_F(LoginTest, WrongAccountIsRefusedAndLoggedOut)
{
    client->SetSenderNames({"Kept"});
    // The password is wrong and remember is true. The login is refused without asking to remember,
    // the earlier sender names and tblOptions are left as they were, and no user name is saved to
    // settings.
    const auto result = Run(Request("wrong", true));
    EXPECT_EQ(result.outcome, LoginOutcome::Refused);
    EXPECT_EQ(result.remember, RememberOutcome::NotAsked);
    EXPECT_FALSE(client->IsLoggedIn());
    EXPECT_EQ(client->SenderNames(), std::vector<std::string>{"Kept"});
    EXPECT_TRUE(store.Rows("SELECT * FROM tblOptions;").empty());
    EXPECT_EQ(StatusTexts(*window).back(), Text(u"TCP_LOGINFAILED"));
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    EXPECT_EQ(msg::SettingsText(record.userName), "");
}

TEST_F(LoginTest, SenderNamesNotReadKeepTheAccountAndOfferTheFreeSender)
{
    ReplyShape cut;
    // The sender reply is cut at once. The login still succeeds with outcome SendersFailed, the
    // old names are replaced by the free sender alone, and tblOptions stays empty.
    cut.cutAfter = 0;
    gateway.SetShape(testsupport::kSendersPath, cut);
    client->SetSenderNames({"Old"});
    const auto result = Run(Request());
    EXPECT_EQ(result.outcome, LoginOutcome::SendersFailed);
    EXPECT_TRUE(client->IsLoggedIn());
    EXPECT_EQ(client->SenderNames(), std::vector<std::string>{"Alphanumeric"});
    EXPECT_TRUE(store.Rows("SELECT * FROM tblOptions;").empty());
}

TEST_F(LoginTest, CancelEndsAHeldExchangeAtOnceAndLeavesTheClientLoggedOut)
{
    ReplyShape held;
    held.delay = std::chrono::minutes(2);   // far beyond the client's idle time-out
    // The loop holds each exchange in turn. Both shapes are reset first, so a hold from the
    // previous pass cannot linger.
    for (const char* path : {testsupport::kCommandPath, testsupport::kSendersPath}) {
        SCOPED_TRACE(path);
        gateway.ClearRecords();
        gateway.SetShape(testsupport::kCommandPath, ReplyShape{});
        gateway.SetShape(testsupport::kSendersPath, ReplyShape{});
        gateway.SetShape(path, held);
        client->ClearAccount();
        msg::CLogin login(*client, store.db());
        msg::LoginResult result;
        std::thread worker([&] { result = login.Run(Request(), window); });
        // The credit exchange comes first, so holding the sender path means waiting until one
        // earlier request plus the held one have arrived before cancelling.
        const std::size_t before = std::string(path) == testsupport::kCommandPath ? 0 : 1;
        EXPECT_TRUE(gateway.WaitForRequests(before + 1, std::chrono::seconds(10)));
        login.Cancel();
        worker.join();
        EXPECT_EQ(result.outcome, LoginOutcome::Cancelled);
        EXPECT_FALSE(client->IsLoggedIn());
        EXPECT_TRUE(store.Rows("SELECT * FROM tblOptions;").empty());
    }
}

// The user name limit is 99 characters (100 is too long), and the password limit is
// kMaxRememberedPassword characters (one more is too long).
TEST_F(LoginTest, RememberKeepsOnlyWhatFits)
{
    const struct Case {
        const char* what;
        std::string user, password;
        RememberOutcome remember;
    } cases[] = {
        {"fits", "anna", "pw-1", RememberOutcome::Remembered},
        {"longest that fits", std::string(99, 'u'), std::string(msg::kMaxRememberedPassword, 'p'),
         RememberOutcome::Remembered},
        {"user name too long", std::string(100, 'u'), "pw-1", RememberOutcome::TooLong},
        {"password too long", "anna", std::string(msg::kMaxRememberedPassword + 1, 'p'),
         RememberOutcome::TooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        msg::AppSettings cleared;
        // Port 81 is written beforehand so the test can check that remembering, or declining to,
        // leaves other settings untouched.
        cleared.proxyPort = 81;
        ASSERT_TRUE(msg::WriteAppSettings(cleared));
        gateway.SetAccount(c.user, c.password);
        client->ClearAccount();
        const auto result = Run(msg::LoginRequest{c.user, c.password, true, "Alphanumeric"});
        EXPECT_EQ(result.outcome, LoginOutcome::LoggedIn);
        EXPECT_EQ(result.remember, c.remember);
        msg::AppSettings record;
        msg::ReadAppSettings(record);
        const bool kept = c.remember == RememberOutcome::Remembered;
        EXPECT_EQ(msg::SettingsText(record.userName), kept ? c.user : "");
        EXPECT_EQ(msg::SettingsText(record.password), kept ? c.password : "");
        EXPECT_EQ(record.proxyPort, 81);
    }
}
