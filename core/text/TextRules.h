#pragma once
// Small text rules shared by the windows and the gateway client: the
// phone-number rule, URL encoding of request values, the client application
// id, hexadecimal UCS-2 from the gateway and the digit tests.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

// The message shown when a number is refused.
inline constexpr char16_t kInvalidPhoneNumberText[] = u"Please, enter a valid phone number.";

// Normalises a phone number to digits only: every "(0)" is removed, the first
// "(0ddd)" whose first d is not 0 keeps only its three digits (a trunk
// prefix; "(0049)" is the international "00"), every non-digit goes, then a leading
// "00" of the digits is dropped once (so blanks or a "+" before it do not
// keep it). A number in scientific notation ("4.91711E+11", as a spreadsheet
// writes a long number) is refused: its digits are not the phone's. 5 to 25
// digits are accepted: they are written to `out`
// (when given) and 0 is returned. Otherwise `out` is made empty, the message
// box is shown when `showMessage` is set, and -1 is returned.
int CheckPhoneNumber(std::string* out, std::string_view number, bool showMessage);

// ASCII letters and digits stay; every other byte becomes %XX (upper case).
std::string UrlEncode(std::string_view text);
// The same, with the bytes of `alsoPlain` kept as they are too.
std::string PercentEncode(std::string_view text, std::string_view alsoPlain);

// A random (version 4) UUID in URL-safe Base64 without padding: 22 characters
// of letters, digits, '-' and '_'.
std::string MakeClientAppId();
// The same encoding of given UUID bytes.
std::string EncodeClientAppId(const std::array<uint8_t, 16>& uuid);

// Every four hexadecimal digits (one UCS-2 unit, high byte first) become one
// UTF-16LE unit of two bytes. A missing or unreadable pair of digits reads as 0.
void HexToUtf16Bytes(std::vector<uint8_t>& out, std::string_view hex);

// The number in decimal with a minus sign when negative.
std::u16string IntToWString(int value);

// True unless c is one of the decimal digits '0' to '9' (for any character
// type; a byte above 0x7F is never a digit, whatever the sign of char).
template <typename Char>
constexpr bool IsNotDigit(Char c)
{
    return c < static_cast<Char>('0') || c > static_cast<Char>('9');
}

// 1 when any character is not a digit '0' to '9', else 0 (also for the empty text).
int HasNonDigit(std::string_view text);

// Every `from` in `text` becomes `to`, left to right; what a replacement puts
// in is not searched again. An empty `from` changes nothing.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// The escaping both programs apply to a message text inside the send request:
// "&" becomes "&amp;", then "<" becomes "&lt;".
std::string XmlEscape(std::string_view text);

} // namespace msg
