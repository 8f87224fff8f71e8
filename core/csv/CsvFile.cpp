#include "core/csv/CsvFile.h"

#include "core/csv/CsvText.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <iterator>

namespace msg {

namespace {

// The bytes looked at for the NULs of UTF-16 without a mark.
constexpr std::size_t kUtf16SniffBytes = 512;

// The text of UTF-16 bytes in the given byte order as UTF-8. A lone last byte
// is no character: it becomes U+FFFD, as every malformed sequence does.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    if (bytes.size() % 2 != 0)
        units.push_back(u'\uFFFD');
    return platform::Utf16ToUtf8(units);
}

enum class Utf16Order { None, Little, Big };

// UTF-16 without a mark: the first bytes hold NULs, all in the high bytes of
// their units (odd offsets little-endian, even ones big-endian). NULs on both
// sides are no text at all; they are left to be read as bytes.
Utf16Order UnmarkedUtf16(std::string_view bytes)
{
    const std::string_view sample = bytes.substr(0, std::min(bytes.size(), kUtf16SniffBytes) & ~std::size_t{1});
    bool evenNul = false;
    bool oddNul = false;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (sample[i] == '\0')
            (i % 2 == 0 ? evenNul : oddNul) = true;
    }
    if (evenNul == oddNul)
        return Utf16Order::None;
    return oddNul ? Utf16Order::Little : Utf16Order::Big;
}

} // namespace

CCsvFile::CCsvFile(std::string bytes) : text_(std::move(bytes))
{
    const std::string_view text(text_);
    Utf16Order order = Utf16Order::None;
    std::size_t mark = 0;
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
        order = text[0] == '\xFF' ? Utf16Order::Little : Utf16Order::Big;
        mark = 2;
    } else {
        order = UnmarkedUtf16(text);
    }
    if (order != Utf16Order::None) {
        text_ = Utf16BytesToUtf8(text.substr(mark), order == Utf16Order::Big);
        encoding_ = Encoding::Utf16;
    } else if (SkipUtf8Mark(text).size() != text.size()) {
        encoding_ = Encoding::Utf8;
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
