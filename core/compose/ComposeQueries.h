#pragma once
// What the new-message composer reads from the message store: contact
// suggestions for the typed text, the contact behind a number, the draft
// being edited, contacts chosen elsewhere, and the templates. Every value
// is bound; the only statement text taken from a caller is a contact query
// the program built itself.

#include "core/compose/RecipientRow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace msg {

class CMessageDb;

// At most this many suggestions come for one typed text.
inline constexpr int kMaxContactSuggestions = 10;

struct ContactSuggestion {
    std::string gsm;
    std::string fullName;   // NAME, a blank, SURNAME
};

// Contacts whose number or "NAME SURNAME" contains the typed text (UTF-8,
// taken literally but for LIKE's own wildcards, up to a NUL). None for an
// empty text or a failed query.
std::vector<ContactSuggestion> QueryContactSuggestions(CMessageDb& db, const std::string& typed);

// The contact row (GSM, title, name, surname) of a normalised number; none
// when no contact has it.
std::optional<RecipientRow> FindRecipientByGsm(CMessageDb& db, const std::string& gsm);

// Rows (GSM, title, name, surname) of a contact query whose columns follow
// the contacts folder's order (pkid, GSM, title, name, surname, ...).
RecipientRows ReadContactRecipients(CMessageDb& db, const std::string& contactQuery);

struct DraftMessage {
    std::string to;        // the bare number
    std::string from;
    std::string message;
    std::string batch;
};
std::optional<DraftMessage> ReadDraft(CMessageDb& db, std::int64_t pkid);

struct TemplateItem {
    std::int64_t pkid = 0;
    std::string name;
};
// Every template in pkid order.
std::vector<TemplateItem> ListTemplates(CMessageDb& db);
// The template's text; empty when there is no such template.
std::string ReadTemplateText(CMessageDb& db, std::int64_t pkid);

} // namespace msg
