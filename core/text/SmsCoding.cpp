#include "core/text/SmsCoding.h"

#include "platform/text/Utf.h"

#include <algorithm>
#include <array>

namespace msg {
namespace {

// Both tables are sorted: they are searched by binary search.

// Units of the default alphabet besides printable ASCII: line feed, form
// feed, carriage return, the Latin letters and signs, the Greek capitals and
// the euro sign.
constexpr std::array<char16_t, 43> kGsmExtraChars = {
    0x000A, 0x000C, 0x000D, 0x00A1, 0x00A3, 0x00A4, 0x00A5, 0x00A7, 0x00BF, 0x00C4, 0x00C5,
    0x00C6, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00D8, 0x00DC, 0x00DF, 0x00E0, 0x00E4, 0x00E5,
    0x00E6, 0x00E8, 0x00E9, 0x00EC, 0x00F1, 0x00F2, 0x00F6, 0x00F8, 0x00F9, 0x00FC, 0x0393,
    0x0394, 0x0398, 0x039B, 0x039E, 0x03A0, 0x03A3, 0x03A6, 0x03A8, 0x03A9, 0x20AC,
};

// Units that take an escape septet: form feed [ \ ] ^ { | } ~ and the euro sign.
constexpr std::array<char16_t, 10> kGsmExtensionChars = {
    0x000C, 0x005B, 0x005C, 0x005D, 0x005E, 0x007B, 0x007C, 0x007D, 0x007E, 0x20AC,
};

static_assert(std::is_sorted(kGsmExtraChars.begin(), kGsmExtraChars.end()));
static_assert(std::is_sorted(kGsmExtensionChars.begin(), kGsmExtensionChars.end()));

constexpr std::array<const char*, 3> kCodingNames = {"N/A", "GSM7", "UTF16"};
constexpr std::array<int, 3> kSinglePartLimits = {140, 160, 70};

constexpr char16_t kTagOpen = 0x00AB;   // «

bool KnownCoding(int coding) { return coding >= 0 && coding < static_cast<int>(kCodingNames.size()); }

// Step 1 of the coding: the tags of the menu that occur in the text. Returns
// true when the caller asked for no map and one was found.
bool FindTags(const ITagMenu& menu, std::u16string_view text, std::map<int, std::string>* tags)
{
    const int count = menu.ItemCount();
    for (int position = 0; position < count; ++position) {
        if (!menu.IsTagItem(position))
            continue;
        const std::u16string tag = menu.ItemText(position);
        if (tag.empty() || text.find(tag) == std::u16string_view::npos)
            continue;
        if (tags == nullptr)
            return true;
        (*tags)[position] = platform::Utf16ToUtf8(tag);
    }
    return false;
}

} // namespace

const char* CodingName(int coding)
{
    return KnownCoding(coding) ? kCodingNames[static_cast<std::size_t>(coding)] : kCodingNames[0];
}

int SinglePartLimit(int coding)
{
    return KnownCoding(coding) ? kSinglePartLimits[static_cast<std::size_t>(coding)] : 0;
}

int CodingFromName(std::string_view name)
{
    if (name == "GSM7")
        return kCodingGsm7;
    if (name == "UTF16")
        return kCodingUtf16;
    return kCodingTags;
}

bool IsGsmChar(char16_t c)
{
    if (c >= 0x20 && c <= 0x7E && c != 0x60)
        return true;
    return std::binary_search(kGsmExtraChars.begin(), kGsmExtraChars.end(), c);
}

bool IsGsmExtChar(char16_t c)
{
    return std::binary_search(kGsmExtensionChars.begin(), kGsmExtensionChars.end(), c);
}

int DetectCoding(const ITagMenu* menu, std::u16string_view text, std::map<int, std::string>* tags)
{
    if (menu != nullptr && text.find(kTagOpen) != std::u16string_view::npos &&
        FindTags(*menu, text, tags))
        return kCodingTags;
    if (tags != nullptr && !tags->empty())
        return kCodingTags;
    return std::all_of(text.begin(), text.end(), IsGsmChar) ? kCodingGsm7 : kCodingUtf16;
}

int Gsm7Length(std::u16string_view text)
{
    return static_cast<int>(text.size() + std::count_if(text.begin(), text.end(), IsGsmExtChar));
}

int MessageSize(std::u16string_view text, int coding)
{
    return coding == kCodingUtf16 ? static_cast<int>(2 * text.size()) : Gsm7Length(text);
}

} // namespace msg
