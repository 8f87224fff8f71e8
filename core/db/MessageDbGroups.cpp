// Groups of the message store. A group's pkid g (0 to 127) is its membership
// bit: bit g of a contact's GROUPS for g below 64, else bit g mod 64 of HGROUPS.

#include "core/db/MessageDb.h"

#include "core/db/ChunkedChange.h"
#include "core/db/GroupBits.h"

#include <sqlite3.h>

namespace msg {

namespace {

// 128 groups fit the 64 bits of GROUPS plus the 64 bits of HGROUPS.
constexpr int kMaxGroups = 128;

bool IsGroupId(std::int64_t id)
{
    return id >= 0 && id < kMaxGroups;
}

// IsHighGroup decides which of the two 64-bit columns holds the group's bit.
const char* MemberColumn(std::int64_t groupId)
{
    return IsHighGroup(groupId) ? "hgroups" : "groups";
}

// The group's bit as :mask, every other bit as :keep.
std::function<void(CStatement&)> MaskBinder(std::int64_t groupId)
{
    // The same binder runs on the row-naming query and on each chunk statement. BindNamed leaves a
    // statement alone when it lacks :mask or :keep.
    return [groupId](CStatement& statement) {
        BindNamed(statement, ":mask", GroupMemberMask(groupId));
        BindNamed(statement, ":keep", ~GroupMemberMask(groupId));
    };
}

} // namespace

// The constant 0 in column 2 is skipped; each entry takes its pkid, name and icon from columns 0,
// 1 and 3. Returns an empty list when the statement cannot be prepared.
std::vector<GroupEntry> CMessageDb::ListGroups()
{
    std::vector<GroupEntry> groups;
    CStatement statement;
    if (!Prepare("SELECT `pkId`, `Name`, 0, `iconId` FROM tblGroup ", statement))
        return groups;
    while (statement.Step() == SQLITE_ROW)
        groups.push_back({statement.ColumnInt64(0), statement.ColumnText(1),
                          static_cast<int>(statement.ColumnInt64(3))});
    return groups;
}

// The map is rebuilt from scratch. The method returns 1 even when the listing came back empty.
int CMessageDb::LoadGroupIcons()
{
    groupIcons_.clear();
    for (const GroupEntry& group : ListGroups())
        groupIcons_[static_cast<int>(group.pkid)] = group.iconId;
    return 1;
}

// New groups start with icon 0 and CREATED set to the current Unix time; SQLite picks the pkid.
int CMessageDb::InsertGroup(const std::string& name, const std::string& comment)
{
    CStatement statement;
    if (!Prepare("INSERT INTO tblGroup(NAME, COMMENT, ICONID, CREATED) VALUES(?, ?, ?, (strftime('%s','now')));",
                 statement))
        return 0;
    statement.BindText(1, name);
    statement.BindText(2, comment);
    statement.BindInt64(3, 0);
    return StepChange(statement);
}

int CMessageDb::UpdateGroup(std::int64_t pkid, const std::string& name, const std::string& comment)
{
    CStatement statement;
    if (!Prepare("UPDATE tblGroup SET NAME=?, COMMENT=? WHERE PKID=?;", statement))
        return 0;
    statement.BindText(1, name);
    statement.BindText(2, comment);
    statement.BindInt64(3, pkid);
    return StepChange(statement);
}

int CMessageDb::SetGroupIcon(std::int64_t pkid, int iconId)
{
    CStatement statement;
    if (!Prepare("UPDATE tblGroup SET ICONID=? WHERE PKID=?;", statement))
        return 0;
    statement.BindInt64(1, iconId);
    statement.BindInt64(2, pkid);
    return StepChange(statement);
}

// Returns -1 when the statement cannot be prepared; -1 is also passed to QueryInt as its fallback.
int CMessageDb::GetGroupIdByName(const std::string& name)
{
    CStatement statement;
    if (!Prepare("SELECT pkid FROM tblGroup WHERE `Name` = ?;", statement))
        return -1;
    statement.BindText(1, name);
    return static_cast<int>(QueryInt(statement, -1));
}

// Runs in one transaction: the insert makes a 'Copy of' row for each group the clause selects.
// Members are then copied only for the first row the clause returns, whose copy is found by name.
// Returns 1 only when every step succeeds, else 0.
int CMessageDb::CopyGroups(const std::string& clause)
{
    int copied = 0;
    RunInTransaction([&] {
        if (RunChange("INSERT INTO tblGroup(`NAME`, `COMMENT`, `ICONID`) SELECT 'Copy of ' || `NAME`, "
                      "`COMMENT`, `ICONID` FROM tblGroup " + clause) == 0)
            return false;
        CStatement original;
        if (!Prepare("SELECT `pkId`, `Name` FROM tblGroup " + clause, original) || original.Step() != SQLITE_ROW)
            return false;
        const std::int64_t oldId = original.ColumnInt64(0);
        const std::int64_t newId = GetGroupIdByName("Copy of " + original.ColumnText(1));
        // Both ids must be valid group bits, or no mask could be built for the member update.
        if (!IsGroupId(oldId) || !IsGroupId(newId))
            return false;
        // Every member of the original group joins the copy.
        CStatement members;
        // Sets the copy's bit on every contact that has the original's bit. This may be a
        // different column when one id is below 64 and the other is not.
        if (!Prepare(std::string("UPDATE tblContact SET ") + MemberColumn(newId) + " = " + MemberColumn(newId) +
                         " | ? WHERE " + MemberColumn(oldId) + " & ?;",
                     members))
            return false;
        members.BindInt64(1, GroupMemberMask(newId));
        members.BindInt64(2, GroupMemberMask(oldId));
        int changed = 0;
        if (!TryStep(members, changed))
            return false;
        copied = 1;
        return true;
    });
    return copied;
}

// pkidList is pasted into the SQL. The CASE clears the bit where it is set and sets it where it is
// clear.
int CMessageDb::ToggleGroupMembership(int groupId, const std::string& pkidList)
{
    if (!IsGroupId(groupId)) {
        lastError_ = u"no such group";
        return 0;
    }
    const std::string column = MemberColumn(groupId);
    // Each named contact is toggled once: the chunks never overlap.
    return RunInChunks("SELECT pkid FROM tblContact WHERE pkid in(" + pkidList + ");",
                       {"UPDATE tblContact SET " + column + " = case when " + column + "&(:mask) then " + column +
                        "& ~(:mask) else " + column + "|(:mask) end WHERE " + kChunkRows + ";"},
                       MaskBinder(groupId));
}

// An empty pkidList removes every member of the group. The update repeats the :mask test, so its
// count covers only contacts that really left. :keep holds every other bit.
int CMessageDb::RemoveFromGroup(const std::string& pkidList, int groupId)
{
    if (!IsGroupId(groupId)) {
        lastError_ = u"no such group";
        return 0;
    }
    const std::string column = MemberColumn(groupId);
    std::string rows = "SELECT pkid FROM tblContact WHERE " + column + "&:mask ";
    if (!pkidList.empty())
        rows += "AND pkid in( " + pkidList + " )";
    return RunInChunks(rows + ";",
                       {"UPDATE tblContact SET " + column + " = " + column + "&:keep WHERE " + column +
                        "&:mask AND " + kChunkRows + ";"},
                       MaskBinder(groupId));
}

// Unlike RemoveFromGroup, an empty list changes nothing and returns 0.
int CMessageDb::AddToGroup(const std::string& pkidList, int groupId)
{
    if (!IsGroupId(groupId)) {
        lastError_ = u"no such group";
        return 0;
    }
    if (pkidList.empty())
        return 0;
    const std::string column = MemberColumn(groupId);
    // Only contacts outside the group change, so the count tells who joined.
    const std::string outside = "(" + column + "&:mask) = 0";
    return RunInChunks("SELECT pkid FROM tblContact WHERE " + outside + " AND pkid in( " + pkidList + " );",
                       {"UPDATE tblContact SET " + column + " = " + column + "|:mask WHERE " + outside + " AND " +
                        kChunkRows + ";"},
                       MaskBinder(groupId));
}

// With withMembers, the group's contacts are deleted before the group itself, in the same
// transaction. Returns 1 when the group row was deleted, else 0.
int CMessageDb::DeleteGroup(std::int64_t pkid, bool withMembers)
{
    if (!IsGroupId(pkid)) {
        lastError_ = u"no such group";
        return 0;
    }
    int deleted = 0;
    const bool done = RunInTransaction([&] {
        if (withMembers) {
            CStatement members;
            if (!Prepare(std::string("DELETE FROM tblContact WHERE ") + MemberColumn(pkid) + " & ?;", members))
                return false;
            members.BindInt64(1, GroupMemberMask(pkid));
            int changed = 0;
            if (!TryStep(members, changed))
                return false;
        }
        CStatement group;
        if (!Prepare("DELETE FROM tblGroup WHERE PKID = ?;", group))
            return false;
        group.BindInt64(1, pkid);
        if (!TryStep(group, deleted))
            return false;
        if (deleted == 0) {
            // Another window or a reload took it already: its members stay.
            lastError_ = u"no such group";
            return false;
        }
        return true;
    });
    return done ? deleted : 0;
}

// A missing group returns false without setting an error; only a failed step calls SetError. PKID,
// ICONID and CREATED are selected but not read.
bool CMessageDb::ReadGroup(std::int64_t pkid, std::string& name, std::string& comment)
{
    CStatement statement;
    if (!Prepare("SELECT PKID, `NAME`, COMMENT, ICONID, CREATED FROM tblGroup WHERE PKID = ?;", statement))
        return false;
    statement.BindInt64(1, pkid);
    const int rc = statement.Step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            SetError(rc);
        return false;
    }
    name = statement.ColumnText(1);
    comment = statement.ColumnText(2);
    return true;
}

} // namespace msg
