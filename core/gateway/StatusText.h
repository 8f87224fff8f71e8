#pragma once
// Status texts of the gateway client: language values with numbered inserts
// (%1, %2, ...), as the language file writes them.

#include <initializer_list>
#include <string>
#include <string_view>

namespace msg {

class CLanguageTable;

// Replaces %1 ... %99 by the inserts (a missing insert gives the empty text)
// and %% by a single %. Any other % stays as it is.
std::u16string FormatInserts(std::u16string_view pattern, std::initializer_list<std::u16string_view> inserts);

// The language value of key with its inserts filled, followed by `tail`.
std::u16string StatusText(const CLanguageTable& texts, std::u16string_view key,
                          std::initializer_list<std::u16string_view> inserts = {},
                          std::u16string_view tail = u"");

std::u16string DecimalText(long long value);

} // namespace msg
