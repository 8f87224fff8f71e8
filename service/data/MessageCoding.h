#pragma once
// SIZE and CODING of a message the service writes, by the rules the client
// uses for its own rows.

#include <string>
#include <string_view>

namespace svc {

struct MessageCoding {
    int coding = 1;   // 1 GSM 7-bit, 2 UCS-2
    int size = 0;     // septets for coding 1, bytes for coding 2
};

MessageCoding ComputeMessageCoding(std::string_view utf8Text);
// The same for a text already in UTF-16.
MessageCoding ComputeMessageCoding(std::u16string_view text);

} // namespace svc
