#pragma once
// Recipient rows as text: the lines a user pastes into the recipient list,
// the text a copy puts on the clipboard, and the byte-order sort of the list.

#include "core/compose/RecipientRow.h"

#include <string>
#include <string_view>

namespace msg {

// Lines split at CR and LF (empty lines vanish), fields at TAB. A line whose
// first field the phone-number rule refuses is skipped without a message;
// otherwise the row is the normalised number and the following fields, one
// per remaining column: missing ones are empty, extra ones are dropped.
RecipientRows ParseRecipientLines(std::string_view text, std::size_t columnCount);

// For every row: each column's value followed by a TAB, then CR LF.
std::string FormatRecipientRows(const RecipientRows& rows, const std::vector<std::size_t>& which,
                                std::size_t columnCount);

// Whether a clipboard text may be pasted as recipients: its first field
// (split at CR, LF and TAB) is shorter than 15 characters; no text counts as short.
bool LooksLikeRecipientText(std::u16string_view text);

// The index of the first row with the longest number (the list widens its
// number column to show it whole); rows.size() when every number is empty.
// A pass over every row: for a million rows, run it where they were read.
std::size_t LongestNumberRow(const RecipientRows& rows);

// Sorts by the texts of one column in byte order (unsigned bytes, as strcmp
// compares them), a missing text counting as empty. Not stable.
void SortRecipientRows(RecipientRows& rows, std::size_t column, bool ascending);

} // namespace msg
