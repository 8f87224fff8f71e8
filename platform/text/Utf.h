#pragma once
// Conversions between the UTF-8 of the database and the wire and the UTF-16
// the system counts and stores. Invalid input never throws: every malformed
// sequence becomes U+FFFD.

#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
// The same into `out` (its old content replaced), so a caller converting many
// texts reuses one buffer.
void Utf8ToUtf16(std::string_view utf8, std::u16string& out);
std::string Utf16ToUtf8(std::u16string_view utf16);
void Utf16ToUtf8(std::u16string_view utf16, std::string& out);

} // namespace platform
