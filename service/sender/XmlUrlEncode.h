#pragma once
// The service's encoding of a field of the send request: XML-escaped once
// ("&" then "<"), then percent-encoded byte by byte. It differs from the
// client's URL encoding of the same request and is kept apart on purpose:
// the gateway receives what each program has always sent.

#include <string>
#include <string_view>

namespace svc {

// XML-escaped ("&" then "<"), then percent-encoded with letters, digits, "-",
// ".", "_" and "~" kept: a&b<c becomes a%26amp%3Bb%26lt%3Bc.
std::string XmlUrlEncode(std::string_view text);

} // namespace svc
