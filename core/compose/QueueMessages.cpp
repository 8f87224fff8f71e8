/*
 * Writes one row per recipient into tblDraft or tblOutbox inside one CTransaction, deleting the
 * edited draft in that same transaction. One insert is prepared; sender and batch are bound once,
 * and the per-row columns are rebound, stepped and reset for each recipient. CMessageTemplate cuts
 * the text into literals and tag slots once, and Fill rebuilds each recipient's text. Any failure
 * returns through Fail before Commit.
 */
#include "core/compose/QueueMessages.h"

#include "core/db/Statement.h"
#include "core/db/Transaction.h"
#include "core/text/SmsCoding.h"
#include "platform/text/Utf.h"

#include <sqlite3.h>

namespace msg {
namespace {

constexpr const char* kInsertDraft =
    "INSERT INTO tblDraft(`FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, `CREATEDTIME`, `ISNEW`)"
    " VALUES(?, ?, ?, ?, ?, ?, ?, strftime('%s','now'), 1)";
constexpr const char* kInsertOutbox =
    "INSERT INTO tblOutbox(`FROM`, `TO`, `CONTACT`, `MESSAGE`, `SIZE`, `CODING`, `BATCH`, `CREATEDTIME`, `ISNEW`)"
    " VALUES(?, ?, ?, ?, ?, ?, ?, strftime('%s','now'), 1)";
constexpr const char* kDeleteDraft = "DELETE FROM tblDraft WHERE `PKID` = ?";

struct Measured {
    int coding = kCodingGsm7;
    int size = 0;
};

// The coding is detected on the UTF-16 form, and the size is measured under that coding.
Measured Measure(const std::string& text)
{
    const std::u16string units = platform::Utf8ToUtf16(text);
    Measured m;
    m.coding = DetectCoding(nullptr, units);
    m.size = MessageSize(units, m.coding);
    return m;
}

QueueResult Fail(sqlite3* db, QueueFailure failure)
{
    QueueResult result;
    result.failure = failure;
    result.error = sqlite3_errmsg(db);
    return result;
}

} // namespace

std::string ContactDisplayName(const RecipientRow& row)
{
    const std::string& name = row.At(kRecipientName);
    // An empty name gives the surname alone, with no leading blank; "Ann" and "Lee" give "Ann
    // Lee".
    return name.empty() ? row.At(kRecipientSurname) : name + ' ' + row.At(kRecipientSurname);
}

CMessageTemplate::CMessageTemplate(const std::string& message, const std::map<int, std::string>& tags)
{
    std::size_t literal = 0;
    std::size_t pos = 0;
    while (pos < message.size()) {
        auto found = tags.end();
        // Tags are tried in ascending position order and the first match wins; empty tag texts are
        // skipped, since they would match at every pos without advancing it.
        for (auto it = tags.begin(); it != tags.end(); ++it)
            if (!it->second.empty() && message.compare(pos, it->second.size(), it->second) == 0) {
                found = it;
                break;
            }
        if (found == tags.end()) {
            ++pos;
            continue;
        }
        // Example: "Hi «N»!" with tag 3 = "«N»" gives the pieces "Hi ", slot 3, "!".
        if (pos > literal)
            pieces_.push_back({message.substr(literal, pos - literal), -1});
        pieces_.push_back({std::string(), found->first});
        hasTags_ = true;
        pos += found->second.size();
        literal = pos;
    }
    if (literal < message.size())
        pieces_.push_back({message.substr(literal), -1});
}

std::string CMessageTemplate::Fill(const RecipientRow& row) const
{
    std::string text;
    for (const Piece& piece : pieces_)
        text += piece.position < 0 ? piece.text : row.At(static_cast<std::size_t>(piece.position));
    return text;
}

QueueResult QueueMessages(sqlite3* db, const QueueRequest& request)
{
    // A null rows pointer means no recipients: nothing is inserted, but the draft deletion still
    // commits.
    static const RecipientRows kNoRows;
    const auto& rows = request.rows ? *request.rows : kNoRows;
    CTransaction transaction(db);
    if (!transaction.Begun())
        return Fail(db, QueueFailure::Write);
    CStatement insert;
    if (insert.Prepare(db, request.toOutbox ? kInsertOutbox : kInsertDraft) != SQLITE_OK)
        return Fail(db, QueueFailure::Prepare);
    if (request.draftId >= 0) {
        CStatement remove;
        if (remove.Prepare(db, kDeleteDraft) != SQLITE_OK || remove.BindInt64(1, request.draftId) != SQLITE_OK ||
            remove.Step() != SQLITE_DONE)
            return Fail(db, QueueFailure::Write);
    }

    const CMessageTemplate message(request.message, request.tags);
    // Without tags every row gets the same text, so it is converted and measured once, not per
    // row.
    const Measured plain = Measure(request.message); // without tags: once for every row
    insert.BindText(1, request.sender);
    insert.BindText(7, request.batch);
    QueueResult result;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i % 1000 == 0 && request.progress)
            request.progress(i, rows.size());
        const RecipientRow& row = rows[i];
        const std::string text = message.HasTags() ? message.Fill(row) : request.message;
        const Measured measured = message.HasTags() ? Measure(text) : plain;
        insert.BindText(2, row.At(kRecipientGsm));
        insert.BindText(3, ContactDisplayName(row));
        insert.BindText(4, text);
        insert.BindInt64(5, measured.size);
        insert.BindInt64(6, measured.coding);
        if (insert.Step() != SQLITE_DONE)
            return Fail(db, QueueFailure::Write); // the transaction rolls back
        // Columns 1 and 7 are bound once above and are not rebound after Reset.
        insert.Reset();
        ++result.written;
    }
    insert.Finalize();
    if (!transaction.Commit())
        return Fail(db, QueueFailure::Write);
    return result;
}

} // namespace msg
