// The batch selection groups its rows in C++ exactly as the documented SQL
// selection groups them (GROUP BY sender, text, batch label and coding with
// group_concat), checked against that very statement on the same rows; and
// batch after batch it walks every row once, rows left in the Outbox and
// texts that are NULL included.

#include "core/send/OutboxStore.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr const char* kAppId = "AbCdEfGhIjKlMnOpQrSt-_";

struct Grouped {
    std::vector<msg::MessageGroup> groups;
    std::string ids;   // comma-separated, group by group
};

// The selection as SQL alone would make it.
Grouped BySql(testsupport::TestDatabase& store)
{
    const auto rows = store.Rows(
        std::string("SELECT ifnull(`FROM`, ''), ifnull(group_concat('<gsm messageid=\"") + kAppId
        + ":' || pkId || '\">' || `TO` || '</gsm>', ''), ''), ifnull(`MESSAGE`, ''), ifnull(`CODING`, ''), "
          "group_concat(pkId) FROM (SELECT * FROM tblOutbox ORDER BY message, pkId LIMIT 0, 1000) "
          "GROUP BY `FROM`, `MESSAGE`, `BATCH`, `CODING`;");
    Grouped g;
    for (const auto& r : rows) {
        g.groups.push_back(msg::MessageGroup{r[0], r[1], r[2], r[3]});
        g.ids += (g.ids.empty() ? "" : ",") + r[4];
    }
    return g;
}

TEST(BatchGroups, GroupsAsTheSqlSelectionDoes)
{
    testsupport::TestDatabase store;
    store.Exec("INSERT INTO tblOutbox(`PKID`, `FROM`, `TO`, `MESSAGE`, `BATCH`, `CODING`) VALUES "
               "(1, 'Shop & Co', '491', 'a&b', 'x', 2), (2, 'Shop', '492', 'a&b', 'x', 2),"
               "(3, 'Shop & Co', '493', 'a&b', 'x', 2), (4, 'Shop', '494', 'plain', NULL, 1),"
               "(5, NULL, '495', 'plain', NULL, 1), (6, '', '496', 'plain', NULL, 1),"
               "(7, 'shop', '497', 'plain', NULL, '1'), (8, 'Shop', '498', 'plain', NULL, 1.0),"
               "(9, 'Shop', '499', 'plain', '', 1), (10, 'Shop', NULL, 'plain', NULL, 1),"
               "(11, 'Shop', '4911', NULL, NULL, 1), (12, 'Shop', '4912', '', NULL, 1),"
               "(13, 'Shop', '4913', x'61ff', NULL, 1), (14, 'Shop', '4914', 'plain', NULL, NULL),"
               "(15, 'Shop', '4915', 'plain', NULL, 'abc'), (16, 'Shop', '4916', 'plain', NULL, 2.5),"
               "(17, '\xC3\x84pfel', '4917', '\xC3\xA9t\xC3\xA9', NULL, 2), (18, 'Shop', '4918', 'Plain', NULL, 1),"
               "(19, 'Shop', 4919, 'plain', NULL, 1), (20, 'Shop', '4920', 'plain', NULL, 1);");
    const Grouped expected = BySql(store);
    ASSERT_GT(expected.groups.size(), 10u);

    msg::COutboxStore outbox(store.handle());
    msg::OutboxBatch batch;
    ASSERT_TRUE(outbox.SelectBatch(kAppId, batch)) << outbox.Error();
    ASSERT_EQ(batch.groups.size(), expected.groups.size());
    for (std::size_t i = 0; i < batch.groups.size(); ++i) {
        EXPECT_EQ(batch.groups[i].sender, expected.groups[i].sender) << i;
        EXPECT_EQ(batch.groups[i].recipients, expected.groups[i].recipients) << i;
        EXPECT_EQ(batch.groups[i].text, expected.groups[i].text) << i;
        EXPECT_EQ(batch.groups[i].coding, expected.groups[i].coding) << i;
    }
    std::string ids;
    for (const auto id : batch.ids)
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    EXPECT_EQ(ids, expected.ids);
}

TEST(BatchGroups, BatchAfterBatchTakesEveryRowOnceWithRowsLeftBehindAndNullTexts)
{
    testsupport::TestDatabase store;
    // 1500 rows without a text sort first; then 700 with texts.
    store.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2200) "
               "INSERT INTO tblOutbox(`FROM`, `TO`, `MESSAGE`, `CODING`) "
               "SELECT 'Shop', '49' || i, CASE WHEN i % 3 = 0 OR i > 1650 THEN 'text ' || (i % 2) END, 1 FROM n;");
    ASSERT_EQ(store.Value("SELECT count(*) FROM tblOutbox WHERE MESSAGE IS NULL"), "1100");
    msg::COutboxStore outbox(store.handle());
    std::set<std::int64_t> seen;
    std::vector<std::size_t> sizes;
    for (;;) {
        msg::OutboxBatch batch;
        ASSERT_TRUE(outbox.SelectBatch(kAppId, batch)) << outbox.Error();
        if (batch.ids.empty())
            break;
        // Nothing is filed: every row stays in the Outbox.
        ASSERT_TRUE(outbox.MarkInFlight(batch)) << outbox.Error();
        sizes.push_back(batch.ids.size());
        for (const auto id : batch.ids)
            EXPECT_TRUE(seen.insert(id).second) << "row " << id << " taken twice";
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1000, 1000, 200}));
    EXPECT_EQ(seen.size(), 2200u);
}

} // namespace
