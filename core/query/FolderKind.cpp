/*
 * Maps a folder kind to its table name through a fixed 11-entry table; any kind outside 0 to 10
 * gives an empty name.
 */
#include "core/query/FolderKind.h"

namespace msg {

const char FolderTableNames[kFolderTableCount][16] = {
    "",             "tblInbox", "tblSentItems",    "tblTemplates", "tblDraft",   "tblOutbox",
    "tblDeletedItems", "tblSchedule", "", "tblContact", "tblGroup",
};

std::string FolderTableName(int kind)
{
    if (kind < 0 || kind >= kFolderTableCount)
        return {};
    return FolderTableNames[kind];
}

} // namespace msg
