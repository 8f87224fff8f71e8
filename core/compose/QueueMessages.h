#pragma once
// Writing a composed message: one row per recipient into the Drafts or the
// Outbox, personalisation tags filled in from the recipient's values, all in
// one transaction together with the removal of the draft being edited. Any
// failure rolls everything back, so a draft is never lost half-replaced.

#include "core/compose/RecipientRow.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct sqlite3;

namespace msg {

struct QueueRequest {
    bool toOutbox = false;  // false: Drafts
    std::string sender;     // UTF-8
    std::string message;    // UTF-8, tags not yet filled in
    std::string batch;
    std::int64_t draftId = -1; // the draft being edited, removed with the write; -1 for none
    // Tags found in the message: the recipient-row position of each tag's
    // value, mapped to the tag's text ("«Name»") in UTF-8.
    std::map<int, std::string> tags;
    // The recipients in list order; the composer's own rows, not copied.
    const RecipientRows* rows = nullptr;
    // Called before row 0 and every 1000 rows with the row index and the count.
    std::function<void(std::size_t row, std::size_t count)> progress;
};

enum class QueueFailure { None, Prepare, Write };

struct QueueResult {
    QueueFailure failure = QueueFailure::None;
    std::string error; // SQLite's text
    std::size_t written = 0;
    bool ok() const { return failure == QueueFailure::None; }
};

QueueResult QueueMessages(sqlite3* db, const QueueRequest& request);

// The display name stored with a message: name, a blank when the name is not
// empty, surname.
std::string ContactDisplayName(const RecipientRow& row);

// A message text cut once into literal pieces and tags, so each recipient's
// text is assembled in one pass: a value that happens to hold a tag's text
// stays as it is.
class CMessageTemplate {
public:
    CMessageTemplate(const std::string& message, const std::map<int, std::string>& tags);
    bool HasTags() const { return hasTags_; }
    std::string Fill(const RecipientRow& row) const;

private:
    struct Piece {
        std::string text; // literal text, when position < 0
        int position = -1;
    };
    std::vector<Piece> pieces_;
    bool hasTags_ = false;
};

} // namespace msg
