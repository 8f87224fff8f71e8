#pragma once
// Which sender an opened draft selects among the registered senders, whose
// last entry is always the alphanumeric one.

#include <string>
#include <string_view>
#include <vector>

namespace msg {

struct SenderChoice {
    int index = -1;        // entry to select; -1 for none
    bool custom = false;   // the custom sender edit shows and holds the stored sender
};

// A stored sender with any character other than a digit is a custom
// (alphanumeric) sender: the last entry. Otherwise the first entry that begins
// with the stored digits, or none.
SenderChoice ChooseDraftSender(const std::vector<std::string>& senders, std::string_view stored);

} // namespace msg
