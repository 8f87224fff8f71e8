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

RecipientRow ParseLine(std::string_view line, std::size_t columnCount, std::string& number)
{
    RecipientRow row;
    std::size_t start = 0;
    std::size_t column = 0;
    while (column < columnCount) {
        const std::size_t tab = line.find('\t', start);
        const std::string_view field = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (column == 0)
            row.Append(number);
        else
            row.Append(std::string(field));
        ++column;
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    while (row.Size() < columnCount)
        row.Append(std::string());
    return row;
}

} // namespace

RecipientRows ParseRecipientLines(std::string_view text, std::size_t columnCount)
{
    columnCount = std::max<std::size_t>(columnCount, 1);
    RecipientRows rows;
    std::string number;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsLineEnd(text[at]))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !IsLineEnd(text[end]))
            ++end;
        if (end > at) {
            const std::string_view line = text.substr(at, end - at);
            if (CheckPhoneNumber(&number, line.substr(0, line.find('\t')), false) == 0)
                rows.push_back(ParseLine(line, columnCount, number));
        }
        at = end;
    }
    return rows;
}

std::string FormatRecipientRows(const RecipientRows& rows, const std::vector<std::size_t>& which,
                                std::size_t columnCount)
{
    std::string text;
    for (const std::size_t index : which) {
        if (index >= rows.size())
            continue;
        for (std::size_t column = 0; column < columnCount; ++column) {
            text += rows[index].At(column);
            text += '\t';
        }
        text += "\r\n";
    }
    return text;
}

bool LooksLikeRecipientText(std::u16string_view text)
{
    const auto isSeparator = [](char16_t c) { return c == u'\r' || c == u'\n' || c == u'\t'; };
    const auto first = std::find_if_not(text.begin(), text.end(), isSeparator);
    const auto end = std::find_if(first, text.end(), isSeparator);
    return static_cast<std::size_t>(end - first) < kLongestPasteField;
}

void SortRecipientRows(RecipientRows& rows, std::size_t column, bool ascending)
{
    // Sorting keys with their row index and moving each row once costs about
    // what sorting the bare texts costs; swapping whole rows while comparing
    // through them would not.
    std::vector<std::pair<std::string_view, uint32_t>> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.emplace_back(rows[i].At(column), static_cast<uint32_t>(i));
    if (ascending)
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    else
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
    RecipientRows sorted;
    sorted.reserve(rows.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(rows[key.second]));
    rows = std::move(sorted);
}

} // namespace msg
