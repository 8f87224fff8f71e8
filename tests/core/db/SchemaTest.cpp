#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TestDatabase;

TEST(SchemaTest, NewFileHoldsEveryObjectAndTheFortyStatusRows)
{
    TestDatabase t;
    EXPECT_EQ(t.Value("SELECT count(*) FROM tblSentStatus"), "40");
    EXPECT_EQ(t.Value("SELECT count(*) FROM sqlite_master WHERE type='table' AND name LIKE 'tbl%'"), "12");
    EXPECT_EQ(t.Value("SELECT count(*) FROM sqlite_master WHERE type='view'"), "20");
    EXPECT_EQ(t.Value("SELECT count(*) FROM sqlite_master WHERE type='trigger'"), "4");
    EXPECT_EQ(t.Value("SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'IDX_%'"), "55");
}

} // namespace
