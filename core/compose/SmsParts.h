#pragma once
// How many SMS a text makes and how much room its last part has left, as the
// composer's size line shows while the user types.

#include <string_view>

namespace msg {

struct SmsParts {
    int coding = 1;     // 0 while the text holds tags: parts and room unknown
    int length = 0;     // septets (GSM 7-bit) or UTF-16 units
    int parts = 1;
    int remaining = 0;
};

// Long messages carry a header in every part: a GSM 7-bit part holds 153
// septets (160 less the 7 septets of the 6-byte header), a UCS-2 part 67
// characters. A text that fits one part has the whole 160 or 70.
SmsParts MeasureSmsParts(std::u16string_view text, int coding);

} // namespace msg
