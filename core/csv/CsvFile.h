#pragma once
// A delimited file as the import wizard reads it, for both imports (contacts
// and recipients): its text, what its byte-order mark said, the delimiter
// chosen for it and its lines cut with that delimiter.
//
// A file that starts with a UTF-16 byte-order mark (either byte order, as a
// spreadsheet's "Unicode text" export writes it) is turned into UTF-8 at once,
// whatever code page the user picks later: read as bytes in any code page it
// would be half NULs, and its line breaks and delimiters would not be found.

#include <string>
#include <string_view>
#include <vector>

namespace msg {

class CCsvFile {
public:
    enum class Mark { None, Utf8, Utf16 };

    // Takes the file's bytes, chooses the delimiter and cuts the lines.
    explicit CCsvFile(std::string bytes);
    CCsvFile(const CCsvFile&) = delete;
    CCsvFile& operator=(const CCsvFile&) = delete;

    // What the file's byte-order mark said. With Utf8 or Utf16 the text is
    // UTF-8, and no code page applies to it.
    Mark ByteOrderMark() const { return mark_; }
    bool IsUnicode() const { return mark_ != Mark::None; }
    // The delimiter choice (index into kCsvSeparators) and its separators.
    int Delimiter() const { return delimiter_; }
    std::string_view Separators() const;
    // Cuts the lines again for another delimiter (the same one leaves them as
    // they are): where a quote opens a field, and so where a line ends,
    // depends on it.
    void SetDelimiter(int delimiter);
    // The lines in file order, the first without a UTF-8 byte-order mark.
    // Views into the file's text; valid until the delimiter changes.
    const std::vector<std::string_view>& Lines() const { return lines_; }

private:
    std::string text_;
    Mark mark_ = Mark::None;
    int delimiter_ = 0;
    bool cut_ = false; // the lines were cut for delimiter_
    std::vector<std::string_view> lines_;
};

} // namespace msg
