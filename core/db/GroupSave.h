#pragma once
// Saving a group from the group dialog: a new group (pkid -1) is inserted and
// takes the lowest free id; an existing one gets its name and comment. When
// the store refuses the write, the reason is worked out afterwards so that
// the dialog can tell the user instead of losing the text.

#include <cstdint>
#include <string>

namespace msg {

class CMessageDb;

enum class GroupSaveError {
    None,
    EmptyName,   // a group needs a name
    NameTaken,   // another group has this name
    TooMany,     // all 128 group ids are in use
    Failed,      // anything else: the store's error text is in LastError()
};

struct GroupSaveResult {
    GroupSaveError error = GroupSaveError::None;
    int pkid = -1;   // the saved group; -1 when a new group was not created
};

// Names and comments are UTF-8.
GroupSaveResult SaveGroup(CMessageDb& db, int pkid, const std::string& name, const std::string& comment);

} // namespace msg
