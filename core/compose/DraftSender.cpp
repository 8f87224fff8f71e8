#include "core/compose/DraftSender.h"

#include "core/text/TextRules.h"

namespace msg {

SenderChoice ChooseDraftSender(const std::vector<std::string>& senders, std::string_view stored)
{
    SenderChoice choice;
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

} // namespace msg
