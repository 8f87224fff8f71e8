#include "service/sender/XmlUrlEncode.h"

#include "core/text/TextRules.h"

namespace svc {

std::string XmlUrlEncode(std::string_view text)
{
    // Unlike the client's encoding, the unreserved marks of URLs stay as they are.
    return msg::PercentEncode(msg::XmlEscape(text), "-._~");
}

} // namespace svc
