/*
 * Converts UTF-8 text to UTF-16, then asks the client's SMS rules for the coding first and then
 * the size in that coding's units.
 */
#include "service/data/MessageCoding.h"

#include "core/text/SmsCoding.h"
#include "platform/text/Utf.h"

namespace svc {

MessageCoding ComputeMessageCoding(std::string_view utf8Text)
{
    return ComputeMessageCoding(platform::Utf8ToUtf16(utf8Text));
}

MessageCoding ComputeMessageCoding(std::u16string_view text)
{
    MessageCoding result;
    result.coding = msg::GetMessageCoding(text);
    result.size = msg::GetMessageSize(text, result.coding);
    return result;
}

} // namespace svc
