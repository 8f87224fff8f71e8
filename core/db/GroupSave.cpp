/*
 * Saves a group by inserting or updating it, and on a refused write reads the store again to name
 * the reason the dialog shows.
 */
#include "core/db/GroupSave.h"

#include "core/db/MessageDb.h"

namespace msg {

namespace {

constexpr int kMaxGroups = 128;

// Checks run in this order: an empty name, a name owned by another group (the group's own name
// counts as free), then, for a new group only, a full table.
GroupSaveError WhyRefused(CMessageDb& db, int pkid, const std::string& name)
{
    if (name.empty())
        return GroupSaveError::EmptyName;
    const int owner = db.GetGroupIdByName(name);
    if (owner >= 0 && owner != pkid)
        return GroupSaveError::NameTaken;
    if (pkid < 0 && db.CountTableRows("tblGroup") >= kMaxGroups)
        return GroupSaveError::TooMany;
    return GroupSaveError::Failed;
}

} // namespace

GroupSaveResult SaveGroup(CMessageDb& db, int pkid, const std::string& name, const std::string& comment)
{
    GroupSaveResult result;
    const bool isNew = pkid < 0;
    const int written = isNew ? db.InsertGroup(name, comment) : db.UpdateGroup(pkid, name, comment);
    if (written > 0) {
        // A new group's id comes from looking up its name after the insert.
        result.pkid = isNew ? db.GetGroupIdByName(name) : pkid;
        return result;
    }
    result.pkid = isNew ? -1 : pkid;
    result.error = WhyRefused(db, pkid, name);
    return result;
}

} // namespace msg
