/*
 * Next checks the stop before each fetch, then converts the row's three text columns into the
 * reader's reused UTF-8 buffers.
 */
#include "service/data/MessageRowReader.h"

#include "platform/text/Utf.h"

namespace svc {

bool CMessageRowReader::Next()
{
    if (stop_ && stop_->IsSet()) {
        stopped_ = true;
        return false;
    }
    if (!statement_.Fetch())
        return false;
    platform::Utf16ToUtf8(statement_.Column(1).GetText(), from_);
    platform::Utf16ToUtf8(statement_.Column(2).GetText(), to_);
    // Kept as UTF-16 so ComputeMessageCoding works on the text as the driver gave it, not on its
    // UTF-8 form.
    const std::u16string text = statement_.Column(3).GetText();
    platform::Utf16ToUtf8(text, message_);
    coding_ = ComputeMessageCoding(text);
    return true;
}

} // namespace svc
