#pragma once
// The list's Duplicate of one template or one group: a copy named "Copy of "
// and the original's name (a group's copy takes its members too). The names
// are unique, so a second Duplicate of the same row is refused; the reason is
// worked out afterwards, so the window can say it in words.

#include <cstdint>
#include <string>

namespace msg {

class CMessageDb;

enum class DuplicateOutcome {
    Copied,
    Gone,        // the row was deleted meanwhile: nothing to copy
    NameTaken,   // a row is called as the copy would be
    TooMany,     // all 128 group ids are in use
    Failed,      // anything else: the store's LastError() tells why
};

struct DuplicateResult {
    DuplicateOutcome outcome = DuplicateOutcome::Failed;
    std::string name;   // the copy's name (UTF-8), once the original was read
};

DuplicateResult DuplicateTemplate(CMessageDb& db, std::int64_t pkid);
DuplicateResult DuplicateGroup(CMessageDb& db, std::int64_t pkid);

} // namespace msg
