/*
 * Duplicates one template or one group by first reading the original, then asking the store to
 * copy it. Only when the copy changed nothing does it ask the store why, so the window can name
 * the reason. A read that fails with no error text counts as a row deleted meanwhile, and a read
 * that fails with error text counts as a failure.
 */
#include "core/db/Duplicate.h"

#include "core/db/MessageDb.h"

namespace msg {

namespace {

constexpr int kMaxGroups = 128;

std::string CopyName(const std::string& name)
{
    return "Copy of " + name;
}

std::string PkidClause(std::int64_t pkid)
{
    return " where pkid in(" + std::to_string(pkid) + ")";
}

} // namespace

DuplicateResult DuplicateTemplate(CMessageDb& db, std::int64_t pkid)
{
    DuplicateResult result;
    TemplateRecord original;
    if (!db.LoadTemplate(pkid, original)) {
        result.outcome = db.LastError().empty() ? DuplicateOutcome::Gone : DuplicateOutcome::Failed;
        return result;
    }
    result.name = CopyName(original.name);
    // A refused copy is checked for a row already holding the copy's name; if none holds it, the
    // outcome stays Failed from its default.
    if (db.CopyTemplates(PkidClause(pkid)) > 0)
        result.outcome = DuplicateOutcome::Copied;
    else if (db.CountMatching("tblTemplates", "`NAME`", result.name) > 0)
        result.outcome = DuplicateOutcome::NameTaken;
    return result;
}

DuplicateResult DuplicateGroup(CMessageDb& db, std::int64_t pkid)
{
    DuplicateResult result;
    std::string name;
    std::string comment;
    if (!db.ReadGroup(pkid, name, comment)) {
        result.outcome = db.LastError().empty() ? DuplicateOutcome::Gone : DuplicateOutcome::Failed;
        return result;
    }
    result.name = CopyName(name);
    // For a group, a free name but a table already holding 128 rows gives TooMany; with neither,
    // the store's error stands.
    if (db.CopyGroups(PkidClause(pkid)) != 0)
        result.outcome = DuplicateOutcome::Copied;
    else if (db.GetGroupIdByName(result.name) >= 0)
        result.outcome = DuplicateOutcome::NameTaken;
    else if (db.CountTableRows("tblGroup") >= kMaxGroups)
        result.outcome = DuplicateOutcome::TooMany;
    return result;
}

} // namespace msg
