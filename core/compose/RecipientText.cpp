/*
 * Converts between pasted text and recipient rows, judges whether clipboard text looks like
 * recipients, and sorts or measures rows. Parsing splits lines with ForEachLine, checks each first
 * field with CheckPhoneNumber and lets ParseLine build the row around the number the check left in
 * a buffer shared across lines.
 */
#include "core/compose/RecipientText.h"

#include "core/text/TextRules.h"

#include <algorithm>
#include <cstdint>

namespace msg {
namespace {

constexpr std::size_t kLongestPasteField = 15;

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Calls fn with every line of the text; runs of CR and LF end a line, so
// empty lines never come.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn)
{
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsLineEnd(text[at]))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !IsLineEnd(text[end]))
            ++end;
        if (end > at)
            fn(text.substr(at, end - at));
        at = end;
    }
}

RecipientRow ParseLine(std::string_view line, std::size_t columnCount, std::string& number)
{
    std::vector<std::string> fields;
    fields.reserve(columnCount);
    std::size_t start = 0;
    std::size_t column = 0;
    while (column < columnCount) {
        const std::size_t tab = line.find('\t', start);
        const std::string_view field = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        // Column 0 holds the number as the check normalised it, not the typed field.
        if (column == 0)
            fields.push_back(number);
        else
            fields.emplace_back(field);
        ++column;
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    // Pads short lines with empty texts; fields past the last column are never read. With four
    // columns, "0888\tMr" becomes the number, "Mr", "" and "".
    fields.resize(columnCount);
    return RecipientRow(std::move(fields));
}

} // namespace

RecipientRows ParseRecipientLines(std::string_view text, std::size_t columnCount)
{
    columnCount = std::max<std::size_t>(columnCount, 1);
    RecipientRows rows;
    rows.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::string number;
    ForEachLine(text, [&](std::string_view line) {
        // The check writes the normalised number that ParseLine then copies; only the text before
        // the first TAB is checked.
        if (CheckPhoneNumber(&number, line.substr(0, line.find('\t')), false) == 0)
            rows.push_back(ParseLine(line, columnCount, number));
    });
    return rows;
}

std::string FormatRecipientRows(const RecipientRows& rows, const std::vector<std::size_t>& which,
                                std::size_t columnCount)
{
    std::string text;
    for (const std::size_t index : which) {
        // Indices past the end are skipped; a repeated index repeats its line.
        if (index >= rows.size())
            continue;
        for (std::size_t column = 0; column < columnCount; ++column) {
            text += rows[index].At(column);
            // Every value, the last too, gets a trailing TAB: two columns give "a\tb\t\r\n".
            text += '\t';
        }
        text += "\r\n";
    }
    return text;
}

bool LooksLikeRecipientText(std::u16string_view text)
{
    const auto isSeparator = [](char16_t c) { return c == u'\r' || c == u'\n' || c == u'\t'; };
    // Leading separators are skipped before the first field is measured in UTF-16 units; empty
    // text gives length 0 and counts as short.
    const auto first = std::find_if_not(text.begin(), text.end(), isSeparator);
    const auto end = std::find_if(first, text.end(), isSeparator);
    return static_cast<std::size_t>(end - first) < kLongestPasteField;
}

void SortRecipientRows(RecipientRows& rows, std::size_t column, bool ascending)
{
    // Each key carries the first eight bytes of its text as a number, so most
    // comparisons never leave the key array; only equal prefixes compare the
    // texts themselves. Each row is then moved once into its place.
    struct Key {
        uint64_t prefix;
        std::string_view text;
        uint32_t row;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& text = rows[i].At(column);
        uint64_t prefix = 0;
        // Packs the first eight bytes big-endian, padding short texts with zero bytes, so
        // comparing prefixes as numbers matches byte order: "ab" sorts before "abc" because its
        // third byte is zero.
        for (std::size_t b = 0; b < 8; ++b)
            prefix = prefix << 8 | (b < text.size() ? static_cast<unsigned char>(text[b]) : 0u);
        keys.push_back({prefix, text, static_cast<uint32_t>(i)});
    }
    const auto less = [](const Key& a, const Key& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        // Equal prefixes fall back to the whole texts; string_view compares chars as unsigned,
        // like strcmp.
        return a.text < b.text;
    };
    if (ascending)
        std::sort(keys.begin(), keys.end(), less);
    else
        std::sort(keys.begin(), keys.end(), [&less](const Key& a, const Key& b) { return less(b, a); });
    RecipientRows sorted;
    sorted.reserve(rows.size());
    for (const Key& key : keys)
        sorted.push_back(std::move(rows[key.row]));
    rows = std::move(sorted);
}

std::size_t LongestNumberRow(const RecipientRows& rows)
{
    std::size_t longest = 0;
    // Starts at rows.size() so an all-empty list returns it; the strict comparison keeps the first
    // of several longest numbers, measured in bytes.
    std::size_t at = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t size = rows[i].At(kRecipientGsm).size();
        if (size > longest) {
            longest = size;
            at = i;
        }
    }
    return at;
}

} // namespace msg
