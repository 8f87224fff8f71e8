#include "service/data/MessageCoding.h"

#include "platform/text/Utf.h"

namespace svc {

MessageCoding ComputeMessageCoding(const std::string& utf8Text)
{
    // Stand-in until the shared coding rules are in place.
    const std::u16string text = platform::Utf8ToUtf16(utf8Text);
    MessageCoding result;
    for (char16_t c : text)
        if (c < 32 || c > 126 || c == 96)
            result.coding = 2;
    result.size = static_cast<int>(result.coding == 2 ? text.size() * 2 : text.size());
    return result;
}

} // namespace svc
