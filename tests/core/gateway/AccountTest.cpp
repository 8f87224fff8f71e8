// Credit and sender-name requests against the fake gateway.

#include "GatewayFixture.h"

#include "core/gateway/AccountReplies.h"
#include "core/gateway/StatusText.h"

#include <clocale>
#include <cstdlib>
#include <locale>

using namespace gwtest;
using testsupport::ReplyShape;

namespace {

// Each test drives the client against the fake gateway, then reads the client, the messages
// recorded for the main window and the test database.
class AccountTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        // After the base set-up, the client's main window is the recording target, so DoneCount
        // can see the worker-result messages a request posts.
        client->SetMainWindow(mainWindow);
    }

    int DoneCount() const
    {
        int n = 0;
        // Only worker results whose wParam is WR_DONE count; the comparison adds 1 or 0, so two
        // done results among three give 2.
        for (const auto& m : mainWindow->MessagesWithId(msg::WM_WORKERRESULT))
            n += m.wParam == msg::WR_DONE;
        return n;
    }

    std::shared_ptr<testsupport::RecordingTarget> mainWindow = std::make_shared<testsupport::RecordingTarget>();
    testsupport::TestDatabase store;
};

// A locale that writes numbers with a decimal comma, made on the spot when
// the system has none installed; empty when none can be had.
std::string DecimalCommaLocale(const testsupport::TempDir& dir, std::unique_ptr<testsupport::ScopedEnv>& locpath)
{
    // An installed locale is tried first; a successful setlocale already leaves the whole process
    // in it, and the caller must undo that.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name))
            return name;
    const std::string target = (dir / "de_DE.UTF-8").string();
    // Otherwise the locale is compiled into the temporary directory; a non-zero exit gives the
    // empty name that makes the caller skip.
    const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    // LOCPATH makes setlocale look in the temporary directory; the caller holds the guard, so the
    // variable stays set until the test ends.
    locpath = std::make_unique<testsupport::ScopedEnv>("LOCPATH", dir.path().string());
    return std::setlocale(LC_ALL, "de_DE.UTF-8") ? "de_DE.UTF-8" : "";
}

} // namespace

TEST_F(AccountTest, CreditIsReadIntoTheCreditsText)
{
    struct Case {
        std::string value, currency;
        int result;
        std::u16string credits;
    };
    // 12.5 is shown with two decimals as 12.50; the currency ? becomes Credit(s); 1e3 is read as
    // 1000.00; a UTF-8 currency comes out as UTF-16; a twenty-letter currency keeps its first
    // fifteen letters; an empty value fails yet still leaves 0.00 and an empty currency.
    const std::vector<Case> cases = {
        {"12.5", "EUR", 1, u"12.50 EUR"},
        {"3", "?", 1, u"3.00 Credit(s)"},
        {"-4.005", "USD", 1, u"-4.00 USD"},
        {"1e3", "\xE2\x82\xAC", 1, u"1000.00 \u20AC"},
        {"12", "ABCDEFGHIJKLMNOPQRST", 1, u"12.00 ABCDEFGHIJKLMNO"},
        {"", "", 0, u"0.00 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value + " " + c.currency);
        gateway.SetCredit(c.value, c.currency);
        // Reset before every case, so each expected text shows that the request itself wrote it.
        client->SetCreditsText(u"before");
        mainWindow->Clear();
        EXPECT_EQ(client->RequestCredits(window), c.result);
        EXPECT_EQ(client->CreditsText(), c.credits);
        // One done message per successful request and none for a failed one.
        EXPECT_EQ(DoneCount(), c.result);
    }
    EXPECT_EQ(client->StatusWindow(), window);
    // The last case, the empty value, is what leaves the login-failed text as the window's last
    // status.
    EXPECT_EQ(StatusTexts(*window).back(), Text(u"TCP_LOGINFAILED"));
}

// A login that fails tells what answered: a refused account asks for the
// user name and the password, anything else (a proxy's error page) is named.
TEST_F(AccountTest, FailedLoginNamesWhatAnswered)
{
    // For 404 and 502 the inserted text is the full status line the fake gateway answered with.
    const struct {
        int status;
        std::u16string text;
    } cases[] = {
        {401, Text(u"TCP_LOGINFAILED")},
        {403, Text(u"TCP_LOGINFAILED")},
        {404, msg::FormatInserts(Text(u"TCP_LOGINFAILED_ANSWER"), {u"HTTP/1.1 404 Not Found"})},
        {502, msg::FormatInserts(Text(u"TCP_LOGINFAILED_ANSWER"), {u"HTTP/1.1 502 Bad Gateway"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ReplyShape refused;
        refused.httpStatus = c.status;
        refused.body = "error page";
        gateway.SetShape(testsupport::kCommandPath, refused);
        EXPECT_EQ(client->RequestCredits(window), 0);
        EXPECT_EQ(StatusTexts(*window).back(), c.text);
    }
    EXPECT_FALSE(Text(u"TCP_LOGINFAILED_ANSWER").empty());
}

TEST_F(AccountTest, CreditDoesNotDependOnTheLocale)
{
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::ScopedEnv> locpath;
    // Copied into a string because the next setlocale call can overwrite the text the returned
    // pointer shows.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    const std::string name = DecimalCommaLocale(dir, locpath);
    if (name.empty())
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    std::locale::global(std::locale(name));
    char probe[16];
    // The probe shows the C library now writes 1.5 as 1,5, so the credit check really runs under a
    // decimal comma.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    gateway.SetCredit("1234567.89", "EUR");
    const int result = client->RequestCredits(window);
    // Both locales are put back before any check, so a failing expectation still leaves later
    // tests in the old locale.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_STREQ(probe, "1,5");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(client->CreditsText(), u"1234567.89 EUR");
}

TEST_F(AccountTest, FailedCreditRequestsKeepTheCreditsText)
{
    client->SetCreditsText(u"7.00 EUR");
    ReplyShape error;
    error.httpStatus = 500;   // a body with the marker, but not a success
    gateway.SetShape(testsupport::kCommandPath, error);
    EXPECT_EQ(client->RequestCredits(window), 0);
    // Second failure: a default reply, but for an account the gateway refuses.
    gateway.SetShape(testsupport::kCommandPath, {});
    gateway.SetAccount("someone else", "x");
    EXPECT_EQ(client->RequestCredits(window), 0);
    EXPECT_EQ(client->CreditsText(), u"7.00 EUR");
    EXPECT_EQ(DoneCount(), 0);
}

TEST_F(AccountTest, SenderNamesAreAppendedAndStored)
{
    ReplyShape chunked;
    chunked.chunkSize = 4;
    gateway.SetShape(testsupport::kSendersPath, chunked);
    // Chunks of 4 bytes split the lines; -7 and the empty line are dropped, the text before the
    // first semicolon is the name, and a line without one is kept whole.
    gateway.SetSenderLines({"-7", "ACME;1;2024-01-01", "", "NAME;x;y", "Plain", "O'Brien;1"});
    client->SetSenderNames({"Kept"});
    EXPECT_EQ(client->RequestSenders(window, store.db()), 1);
    // New names follow Kept, and the apostrophe in O'Brien reaches the table unaltered.
    const std::vector<std::string> expected{"Kept", "ACME", "NAME", "Plain", "O'Brien"};
    EXPECT_EQ(client->SenderNames(), expected);
    EXPECT_EQ(store.Value("SELECT group_concat(NAME, '|') FROM (SELECT NAME FROM tblRegSenders ORDER BY PKID)"),
              "Kept|ACME|NAME|Plain|O'Brien");
}

TEST_F(AccountTest, RefusedSenderRequestNeverBecomesSenderNames)
{
    store.Exec("INSERT INTO tblRegSenders(NAME) VALUES ('Old');");
    client->SetSenderNames({"Kept"});
    gateway.SetAccount("someone else", "x");   // 401 with a text body
    EXPECT_EQ(client->RequestSenders(window, store.db()), 0);
    EXPECT_EQ(client->SenderNames(), std::vector<std::string>{"Kept"});
    // The refused reply replaces neither the names in memory nor the rows in the table.
    EXPECT_EQ(store.Value("SELECT group_concat(NAME) FROM tblRegSenders"), "Old");
    EXPECT_EQ(StatusTexts(*window).back(), u"Login failed");
}
