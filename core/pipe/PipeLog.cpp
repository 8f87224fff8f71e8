#include "core/pipe/PipeLog.h"

namespace msg {
namespace {

constexpr std::size_t kShortenAbove = 6000;
constexpr std::size_t kKeepFrom = 2000;
constexpr std::size_t kLongText = 2000;
constexpr std::string_view kTooLong = "String too long, refer to Log File to observe it...\r\n";

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

void CPipeLog::Shorten()
{
    std::size_t cut = text_.find("\r\n", kKeepFrom);
    if (cut == std::string::npos) {
        // No line end to cut at: cut at the first character that starts at or
        // after the mark, never inside one.
        cut = kKeepFrom;
        while (cut < text_.size() && IsContinuationByte(text_[cut]))
            ++cut;
    }
    text_ = "..." + text_.substr(cut);
}

std::string_view CPipeLog::Append(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    if (text_.size() > kShortenAbove)
        Shorten();
    const std::string_view appended = text.size() >= kLongText ? kTooLong : text;
    text_ += appended;
    return appended;
}

} // namespace msg
