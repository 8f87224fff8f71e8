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

// What the sample's units say of one byte order: how many look like an ASCII
// character in it (a low byte of 1-127), and how many of those have a NUL as
// their high byte, as every ASCII character of UTF-16 text has.
struct Utf16Evidence {
    std::size_t asciiUnits = 0;
    std::size_t withNul = 0;
    void Count(unsigned char low, unsigned char high)
    {
        if (low == 0 || low >= 0x80)
            return;
        ++asciiUnits;
        withNul += high == 0 ? 1 : 0;
    }
    // Most of them: a file of delimiters, line breaks and digits is mostly
    // ASCII in any script. A stray NUL in a file of bytes pairs up with one
    // unit of hundreds.
    bool Frequent() const { return 2 * withNul > asciiUnits; }
};

// UTF-16 without a mark: the first bytes hold NULs on one side of their units
// only (odd offsets little-endian, even ones big-endian), and there beside
// most of the ASCII characters. NULs on both sides, or a few NULs among text,
// are no UTF-16: those bytes are read as they are, and the fields drop their NULs.
Utf16Order UnmarkedUtf16(std::string_view bytes)
{
    const std::string_view sample = bytes.substr(0, std::min(bytes.size(), kUtf16SniffBytes) & ~std::size_t{1});
    std::size_t evenNuls = 0;
    std::size_t oddNuls = 0;
    Utf16Evidence little;
    Utf16Evidence big;
    for (std::size_t i = 0; i < sample.size(); i += 2) {
        const auto even = static_cast<unsigned char>(sample[i]);
        const auto odd = static_cast<unsigned char>(sample[i + 1]);
        evenNuls += even == 0 ? 1 : 0;
        oddNuls += odd == 0 ? 1 : 0;
        little.Count(even, odd);
        big.Count(odd, even);
    }
    if (evenNuls == 0 && oddNuls > 0 && little.Frequent())
        return Utf16Order::Little;
    if (oddNuls == 0 && evenNuls > 0 && big.Frequent())
        return Utf16Order::Big;
    return Utf16Order::None;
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

int CCsvFile::ChoiceOf(int delimiter)
{
    return std::clamp(delimiter, 0, static_cast<int>(std::size(kCsvSeparators)) - 1);
}

std::string_view CCsvFile::Separators() const
{
    return kCsvSeparators[delimiter_];
}

CCsvFile::Cut CCsvFile::CutFor(int delimiter) const
{
    Cut cut;
    cut.delimiter = ChoiceOf(delimiter);
    cut.lines = SplitCsvLines(text_, kCsvSeparators[cut.delimiter]);
    return cut;
}

void CCsvFile::TakeCut(Cut cut)
{
    delimiter_ = cut.delimiter;
    lines_ = std::move(cut.lines);
    cut_ = true;
}

void CCsvFile::SetDelimiter(int delimiter)
{
    if (cut_ && ChoiceOf(delimiter) == delimiter_)
        return; // a file of a million lines is not cut twice for nothing
    TakeCut(CutFor(delimiter));
}

std::unique_ptr<CCsvFile> LoadCsvFile(CsvSource source, std::string& error)
{
    if (!source.path.empty() && !ReadWholeFile(source.path, source.bytes, error))
        return nullptr;
    return std::make_unique<CCsvFile>(std::move(source.bytes));
}

} // namespace msg
