#pragma once
// Which alphabet an SMS needs and how long it is in the units the gateway
// charges. Both programs use these rules, so the coding and size the service
// stores match the client's own rows.

#include "core/text/TagMenu.h"

#include <map>
#include <string>
#include <string_view>

namespace msg {

// Coding numbers as stored in CODING and used in the send request.
inline constexpr int kCodingTags = 0;    // the text still holds personalisation tags
inline constexpr int kCodingGsm7 = 1;    // GSM 03.38 default alphabet and its extension
inline constexpr int kCodingUtf16 = 2;   // anything else, sent as UCS-2

// "N/A", "GSM7" or "UTF16"; "N/A" for a number outside 0..2.
const char* CodingName(int coding);
// Characters of a single-part message: 140, 160 or 70; 0 outside 0..2.
int SinglePartLimit(int coding);
// 1 for "GSM7", 2 for "UTF16", 0 for any other text.
int CodingFromName(std::string_view name);

// A UTF-16 unit of the GSM 7-bit default alphabet (printable ASCII other
// than the grave accent, or one of the other characters of the alphabet).
bool IsGsmChar(char16_t c);
// A unit that takes two septets (escape plus a code of the extension table).
bool IsGsmExtChar(char16_t c);

// Coding of a text: 0 when a tag menu is given, the text holds "«" and the
// text of one of the menu's tag items; else 1 when every unit is GSM 7-bit,
// else 2. With a tag map, every tag item found is collected in it (position
// to UTF-8 text) instead of returning at the first, and a non-empty map
// gives 0.
int DetectCoding(const ITagMenu* menu, std::u16string_view text,
                 std::map<int, std::string>* tags = nullptr);

// Septets: the units of the text plus one for every extension character.
int Gsm7Length(std::u16string_view text);

// SIZE as stored: two per unit for coding 2, the septets for any other coding.
int MessageSize(std::u16string_view text, int coding);

// The service's names for the same rules.
inline int GetMessageCoding(std::u16string_view text) { return DetectCoding(nullptr, text); }
inline int GetMessageSize(std::u16string_view text, int coding) { return MessageSize(text, coding); }

} // namespace msg
