// The poll's filing: what the store cannot take now is kept and filed with
// the next pull's, and success is said only once the write committed.

#include "core/gateway/DeliveryReports.h"
#include "core/gateway/KeptPulls.h"
#include "core/gateway/PollFiling.h"
#include "platform/text/Utf.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using msg::PollFiled;

std::string Inbox(const std::string& text)
{
    return "{\"inboxMessages\":[{\"from\":\"4915100001\",\"to\":\"4917000000\",\"dataCoding\":\"0\","
           "\"messageText\":\"" + text + "\"}]}";
}

std::string Report(int pkid)
{
    return "<dlr messageid=\"APPID:" + std::to_string(pkid) +
           "\" sentdate=\"2024/03/01 10:00:00\" donedate=\"2024/03/01 10:01:40\" status=\"DELIVERED\" err=\"000\"/>";
}

struct Case {
    const char* name;
    const char* refuse;   // a trigger that stands for a store that cannot take the write now
    std::function<PollFiled(msg::CPollFiling&, int)> file;   // the n-th reply
    const char* filed;    // how many of the two replies' rows are in the store
};

const Case kCases[] = {
    {"inbox", "BEFORE INSERT ON tblInbox",
     [](msg::CPollFiling& f, int n) { return f.FileInbox(Inbox("m" + std::to_string(n))); },
     "SELECT count(*) FROM tblInbox WHERE MESSAGE IN ('m1', 'm2')"},
    {"delivery reports", "BEFORE UPDATE ON tblSentItems",
     [](msg::CPollFiling& f, int n) { return f.FileReports(Report(n)); },
     "SELECT count(*) FROM tblSentItems WHERE STATUSTIME IS NOT NULL"},
};

class PollFilingTest : public ::testing::TestWithParam<Case> {};

TEST_P(PollFilingTest, WhatCannotBeStoredNowIsKeptAndFiledWithTheNextPull)
{
    const Case& c = GetParam();
    testsupport::TestDatabase t;
    t.Exec("INSERT INTO tblSentItems(PKID, `TO`, MESSAGE, fkStatusId) VALUES(1, '+1', 'a', 0), (2, '+2', 'b', 0);");
    t.Exec(std::string("CREATE TRIGGER refuse ") + c.refuse + " BEGIN SELECT RAISE(ABORT, 'no room'); END;");
    msg::CPollFiling filing(t.db());
    EXPECT_EQ(c.file(filing, 1), PollFiled::Kept);
    EXPECT_EQ(t.Value(c.filed), "0");
    EXPECT_FALSE(filing.LastError().empty());

    t.Exec("DROP TRIGGER refuse;");
    EXPECT_EQ(c.file(filing, 2), PollFiled::Filed);
    EXPECT_EQ(t.Value(c.filed), "2");
    // Nothing stays kept to be filed twice.
    EXPECT_EQ(c.file(filing, 3), PollFiled::Filed);
    EXPECT_EQ(t.Value(c.filed), "2");
}

INSTANTIATE_TEST_SUITE_P(Replies, PollFilingTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name[0] == 'i' ? "Inbox" : "Reports"; });

// The reports' transaction did not commit: the reply is not said to be filed.
TEST(DeliveryReportsTest, ParseIsFalseWhenTheReportsWereNotApplied)
{
    testsupport::TestDatabase t;
    t.Exec("INSERT INTO tblSentItems(PKID, `TO`, MESSAGE, fkStatusId) VALUES(1, '+1', 'a', 0);"
           "CREATE TRIGGER refuse BEFORE UPDATE ON tblSentItems BEGIN SELECT RAISE(ABORT, 'no'); END;");
    EXPECT_FALSE(msg::ParseDeliveryReports(Report(1), t.db()));
    t.Exec("DROP TRIGGER refuse;");
    EXPECT_TRUE(msg::ParseDeliveryReports(Report(1), t.db()));
}

// Pulled while the store refuses them, the program ended and started again:
// each message and report is stored once, the messages in the order pulled.
TEST(KeptPullsTest, WhatWasKeptIsStoredOnceAtTheNextStart)
{
    testsupport::TestDatabase t;
    t.Exec("INSERT INTO tblSentItems(PKID, `TO`, MESSAGE, fkStatusId) VALUES(1, '+1', 'a', 0), (2, '+2', 'b', 0);"
           "CREATE TRIGGER refuseInbox BEFORE INSERT ON tblInbox BEGIN SELECT RAISE(ABORT, 'held'); END;"
           "CREATE TRIGGER refuseReports BEFORE UPDATE ON tblSentItems BEGIN SELECT RAISE(ABORT, 'held'); END;");
    const auto kept = msg::CKeptPulls::FileOf(t.path());
    {
        msg::CPollFiling filing(t.db());
        EXPECT_FALSE(filing.HasKept());
        EXPECT_EQ(filing.FileInbox(Inbox("m1")), PollFiled::Kept);
        EXPECT_EQ(filing.FileReports(Report(1)), PollFiled::Kept);
        EXPECT_EQ(filing.FileInbox(Inbox("m2")), PollFiled::Kept);
        EXPECT_TRUE(filing.HasKept());
    }   // the program ends
    EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    t.Exec("DROP TRIGGER refuseInbox; DROP TRIGGER refuseReports;");

    msg::CPollFiling restarted(t.db());
    ASSERT_TRUE(restarted.HasKept());
    EXPECT_EQ(restarted.FileKept(), PollFiled::Filed);
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_EQ(restarted.FileKept(), PollFiled::NothingNew);
    msg::CPollFiling again(t.db());
    EXPECT_EQ(again.FileInbox(Inbox("m3")), PollFiled::Filed);
    EXPECT_EQ(t.Value("SELECT group_concat(MESSAGE) FROM (SELECT MESSAGE FROM tblInbox ORDER BY PKID)"), "m1,m2,m3");
    EXPECT_EQ(t.Value("SELECT group_concat(PKID) FROM tblSentItems WHERE STATUSTIME IS NOT NULL"), "1");
}

// A kept file torn by a crash or damaged on disk: its sound records are
// stored, the rest is passed over with a line that says so, and the file is
// gone afterwards.
TEST(KeptPullsTest, DamagedRecordsArePassedOverWithANote)
{
    msg::PulledItems two;
    two.messages = {{"4915100001", "4917000000", "first", 5, 1}, {"4915100001", "4917000000", "second", 6, 1}};
    const std::string whole = msg::CKeptPulls::Encode(two);
    std::string flipped = whole;
    flipped[20] ^= 0x55;   // inside the first record's payload
    struct Damage {
        const char* name;
        std::string bytes;
        const char* stored;
    };
    const std::vector<Damage> cases = {
        {"torn at the end", whole.substr(0, whole.size() - 5), "first"},
        {"a changed byte", flipped, "second"},
        {"no record at all", "not a file of pulled messages", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TestDatabase t;
        const auto kept = msg::CKeptPulls::FileOf(t.path());
        std::ofstream(kept, std::ios::binary) << c.bytes;
        std::vector<std::string> notes;
        msg::CPollFiling filing(t.db(), [&notes](const std::string& line) { notes.push_back(line); });
        filing.FileKept();
        EXPECT_EQ(t.Value("SELECT ifnull(group_concat(MESSAGE), '') FROM tblInbox"), c.stored);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("damaged byte(s) of " + kept.string()), std::string::npos) << notes[0];
        EXPECT_FALSE(std::filesystem::exists(kept));
    }
}

// A full disk takes neither the store's write nor the kept file: what was
// pulled waits in memory (and the outcome says so) until there is room.
TEST(KeptPullsTest, WithoutRoomForTheFileWhatWasPulledWaitsInMemory)
{
    testsupport::SmallFileSystem fs(4 * 1024 * 1024);
    if (!fs.Mounted())
        GTEST_SKIP() << fs.WhyNot();
    const auto file = testsupport::MakeDatabaseFile(fs.path());
    msg::CLanguageTable language;
    msg::CMessageDb store(language);
    ASSERT_TRUE(store.Open(file.string()));
    msg::CPollFiling filing(store);
    ASSERT_TRUE(fs.FillLeaving(0));
    EXPECT_EQ(filing.FileInbox(Inbox("m1")), PollFiled::KeptInMemory);
    const std::string why = platform::Utf16ToUtf8(filing.LastError());
    EXPECT_NE(why.find("Cannot keep the pulled messages"), std::string::npos) << why;
    EXPECT_FALSE(std::filesystem::exists(msg::CKeptPulls::FileOf(file)));

    fs.Unfill();
    EXPECT_EQ(filing.FileKept(), PollFiled::Filed);
    EXPECT_EQ(filing.FileKept(), PollFiled::NothingNew);
    const auto reader = store.OpenForWorker();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->CountTableRows("tblInbox"), 1);
}

} // namespace
