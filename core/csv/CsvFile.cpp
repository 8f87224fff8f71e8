#include "core/csv/CsvFile.h"

#include "core/csv/CsvText.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <iterator>

namespace msg {

namespace {

// The text of UTF-16 bytes in the given byte order as UTF-8, without the mark
// the bytes start with. A lone last byte is no character: it becomes U+FFFD,
// as every malformed sequence does.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    if (bytes.size() % 2 != 0)
        units.push_back(u'\uFFFD');
    return platform::Utf16ToUtf8(units);
}

} // namespace

CCsvFile::CCsvFile(std::string bytes) : text_(std::move(bytes))
{
    const std::string_view text(text_);
    const bool littleEndian = text.substr(0, 2) == "\xFF\xFE";
    if (littleEndian || text.substr(0, 2) == "\xFE\xFF") {
        text_ = Utf16BytesToUtf8(text, !littleEndian);
        mark_ = Mark::Utf16;
    } else if (SkipUtf8Mark(text).size() != text.size()) {
        mark_ = Mark::Utf8;
    }
    SetDelimiter(SniffCsvTextDelimiter(text_));
}

std::string_view CCsvFile::Separators() const
{
    return kCsvSeparators[delimiter_];
}

void CCsvFile::SetDelimiter(int delimiter)
{
    const int chosen = std::clamp(delimiter, 0, static_cast<int>(std::size(kCsvSeparators)) - 1);
    if (cut_ && chosen == delimiter_)
        return; // a file of a million lines is not cut twice for nothing
    delimiter_ = chosen;
    cut_ = true;
    lines_ = SplitCsvLines(text_, Separators());
    if (!lines_.empty())
        lines_[0] = SkipUtf8Mark(lines_[0]);
}

} // namespace msg
