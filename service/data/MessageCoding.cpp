#include "service/data/MessageCoding.h"

#include "core/text/SmsCoding.h"
#include "platform/text/Utf.h"

namespace svc {

MessageCoding ComputeMessageCoding(const std::string& utf8Text)
{
    const std::u16string text = platform::Utf8ToUtf16(utf8Text);
    MessageCoding result;
    result.coding = msg::GetMessageCoding(text);
    result.size = msg::GetMessageSize(text, result.coding);
    return result;
}

} // namespace svc
