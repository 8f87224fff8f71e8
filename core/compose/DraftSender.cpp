/*
 * Decides which registered sender an opened draft selects, and checks a typed custom sender.
 */
#include "core/compose/DraftSender.h"

#include "core/text/TextRules.h"

#include <algorithm>

namespace msg {
namespace {

constexpr std::size_t kCustomSenderMax = 11;

} // namespace

SenderChoice ChooseDraftSender(const std::vector<std::string>& senders, std::string_view stored)
{
    SenderChoice choice;
    // With an empty sender list the index stays -1 and custom stays false.
    if (HasNonDigit(stored)) {
        choice.index = static_cast<int>(senders.size()) - 1;
        choice.custom = choice.index >= 0;
        return choice;
    }
    for (std::size_t i = 0; i < senders.size(); ++i)
        if (std::string_view(senders[i]).substr(0, stored.size()) == stored) {
            choice.index = static_cast<int>(i);
            break;
        }
    return choice;
}

CustomSenderProblem CheckCustomSender(std::u16string_view sender)
{
    if (sender.empty())
        return CustomSenderProblem::Empty;
    // Digits alone report Numeric before length is checked, so a 12-digit text is Numeric, not
    // TooLong.
    if (std::none_of(sender.begin(), sender.end(), [](char16_t c) { return IsNotDigit(c); }))
        return CustomSenderProblem::Numeric;
    return sender.size() > kCustomSenderMax ? CustomSenderProblem::TooLong : CustomSenderProblem::None;
}

} // namespace msg
