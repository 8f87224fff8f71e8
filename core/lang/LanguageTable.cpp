/*
 * Builds the key-to-text map from a language file's bytes and answers lookups from it. A file that
 * cannot be read leaves the table empty, and LookupUtf8 converts to and from UTF-8 around the same
 * lookup.
 */
#include "core/lang/LanguageTable.h"

#include "platform/text/Utf.h"

#include <fstream>
#include <iterator>

namespace msg {
namespace {

// A missing key gets a reference to this static empty text, so the returned reference stays valid.
const std::u16string kEmpty;

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

std::u16string DecodeUtf16Le(const unsigned char* data, std::size_t units)
{
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return text;
}

} // namespace

int CLanguageTable::ParseLanguageText(std::size_t byteCount, const void* bytes)
{
    texts_.clear();
    if (byteCount < 2 || bytes == nullptr)
        return 1;
    const auto* data = static_cast<const unsigned char*>(bytes) + 2;
    // An odd final byte is dropped by the division.
    const std::u16string text = DecodeUtf16Le(data, (byteCount - 2) / 2);

    std::size_t pos = 0;
    while (pos < text.size()) {
        // Runs of CR and LF, and so blank lines, are skipped.
        while (pos < text.size() && IsLineBreak(text[pos]))
            ++pos;
        std::size_t end = pos;
        while (end < text.size() && !IsLineBreak(text[end]))
            ++end;
        const std::u16string_view line(text.data() + pos, end - pos);
        const std::size_t tab = line.find(u'\t');
        if (tab != std::u16string_view::npos)
            texts_.insert_or_assign(std::u16string(line.substr(0, tab)),
                                    std::u16string(line.substr(tab + 1)));
        pos = end;
    }
    return 1;
}

bool CLanguageTable::LoadLanguageFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        texts_.clear();
        return false;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // bad() marks a read error; reaching the end of the file alone is not one.
    if (in.bad()) {
        texts_.clear();
        return false;
    }
    ParseLanguageText(bytes);
    return true;
}

const std::u16string& CLanguageTable::LookupText(std::u16string_view key) const
{
    const auto it = texts_.find(key);
    return it == texts_.end() ? kEmpty : it->second;
}

std::string CLanguageTable::LookupUtf8(std::string_view key) const
{
    return platform::Utf16ToUtf8(LookupText(platform::Utf8ToUtf16(key)));
}

bool CLanguageTable::Contains(std::u16string_view key) const
{
    return texts_.find(key) != texts_.end();
}

} // namespace msg
