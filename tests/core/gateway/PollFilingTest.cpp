// The poll's filing: what the store cannot take now is kept and filed with
// the next pull's, and success is said only once the write committed.

#include "core/gateway/DeliveryReports.h"
#include "core/gateway/PollFiling.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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

} // namespace
