/*
 * Runs AddToGroup on three seeded contacts for each case, then reads every contact's GROUPS and
 * HGROUPS back in PKID order as comma-joined text, so a case shows both who joined and that no one
 * else changed.
 */
#include "core/db/MessageDb.h"
#include "tests/support/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TestDatabase;

struct JoinCase {
    const char* name;
    std::string list;
    int group;
    int joined;
    std::string groups;    // GROUPS of contacts 1, 2, 3 afterwards
    std::string hgroups;   // HGROUPS of the same
};

class AddToGroup : public ::testing::TestWithParam<JoinCase> {};

TEST_P(AddToGroup, ListedContactsJoinAndMembersStay)
{
    const JoinCase& c = GetParam();
    TestDatabase db;
    // 1 is in group 1 and group 64; 2 in none; 3 in group 0.
    db.Exec("INSERT INTO tblContact(PKID, GSM, GROUPS, HGROUPS) VALUES (1, '+1', 2, 1), (2, '+2', 0, 0), "
            "(3, '+3', 1, 0)");
    // The expected count includes only contacts that were not members yet: in MemberStaysIn,
    // contact 1 already holds group 1, so only contact 2 is counted.
    EXPECT_EQ(db.db().AddToGroup(c.list, c.group), c.joined);
    EXPECT_EQ(db.Value("SELECT group_concat(GROUPS) FROM (SELECT GROUPS FROM tblContact ORDER BY PKID)"), c.groups);
    EXPECT_EQ(db.Value("SELECT group_concat(HGROUPS) FROM (SELECT HGROUPS FROM tblContact ORDER BY PKID)"),
              c.hgroups);
}

// A group n below 64 is bit 2^n of GROUPS, and from 64 up it is bit 2^(n-64) of HGROUPS: group 5
// adds 32, so contacts 2 and 3 become 32 and 33.
INSTANTIATE_TEST_SUITE_P(
    Joins, AddToGroup,
    ::testing::Values(JoinCase{"BothJoin", "2,3", 1, 2, "2,2,3", "1,0,0"},
                      JoinCase{"MemberStaysIn", "1,2", 1, 1, "2,2,1", "1,0,0"},
                      JoinCase{"HighGroup", "1,2,3", 64, 2, "2,0,1", "1,1,1"},
                      JoinCase{"EmptyListNobody", "", 0, 0, "2,0,1", "1,0,0"},
                      JoinCase{"NoSuchGroup", "2", 128, 0, "2,0,1", "1,0,0"},
                      JoinCase{"Subquery", "SELECT PKID FROM tblContact WHERE PKID > 1", 5, 2, "2,32,33",
                               "1,0,0"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
