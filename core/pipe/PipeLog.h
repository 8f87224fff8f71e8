#pragma once
// The short text log of what the service reported. It never grows without
// bound: past 6000 bytes the head is dropped at a line end after byte 2000 and
// "..." stands in for it; a single text of 2000 bytes or more is replaced by a
// note. The log is UTF-8 and is only ever cut between characters.
//
// Not locked: the pipe server guards it.

#include <cstddef>
#include <string>
#include <string_view>

namespace msg {

class CPipeLog {
public:
    // Appends the text (up to a NUL in it); returns what was appended.
    std::string_view Append(std::string_view text);
    void Clear() { text_.clear(); }
    const std::string& Text() const { return text_; }

private:
    void Shorten();

    std::string text_;
};

} // namespace msg
