#pragma once
// The composer's sender rules: which sender an opened draft selects among the
// registered senders, whose last entry is always the alphanumeric one, and
// what a custom (alphanumeric) sender text must be.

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

// A custom sender is 1 to 11 characters (UTF-16 units), not digits alone: a
// numeric sender must be one of the registered ones.
enum class CustomSenderProblem { None, Empty, Numeric, TooLong };
CustomSenderProblem CheckCustomSender(std::u16string_view sender);

} // namespace msg
