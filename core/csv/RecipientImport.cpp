/*
 * Sorts a file's lines by whether their number column passes the phone-number rule, then builds
 * recipient rows for the line indices CheckRecipientLines accepted. Both read each line with one
 * forward-only field walker over the same separators.
 */
#include "core/csv/RecipientImport.h"

#include "core/csv/CsvText.h"
#include "core/text/TextRules.h"

#include <algorithm>
#include <numeric>

namespace msg {

RecipientCheck CheckRecipientLines(const std::vector<std::string_view>& lines, int gsmColumn,
                                   std::string_view separators, bool ignoreFirstRow,
                                   const std::function<void(std::size_t, std::size_t)>& progress)
{
    RecipientCheck check;
    const std::size_t ignored = ignoreFirstRow ? 1 : 0;
    // The header is left out of the total, so 5 lines with a header report progress out of 4; min
    // keeps an empty list from wrapping below zero.
    const std::size_t total = lines.size() - std::min(lines.size(), ignored);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i % 1000 == 0 && progress)
            progress(i, total);
        if (i == 0 && ignoreFirstRow) {
            // The header goes into failed rather than accepted, so it stands first there and never
            // becomes a row.
            check.failed.push_back({0, gsmColumn, ImportFailure::InvalidNumber});
            continue;
        }
        CCsvFieldWalker walker(lines[i], separators);
        // Field is empty when the line has fewer columns or gsmColumn is negative; a result of 0
        // means the number passes.
        if (CheckPhoneNumber(nullptr, walker.Field(gsmColumn), false) == 0)
            check.accepted.push_back(i);
        else
            check.failed.push_back({i, gsmColumn, ImportFailure::InvalidNumber});
    }
    return check;
}

std::vector<std::vector<std::string>> BuildRecipientRows(
    const std::vector<std::string_view>& lines, const std::vector<std::size_t>& accepted,
    const std::vector<int>& mapping, std::string_view separators,
    const std::function<std::string(std::string_view)>& toUtf8)
{
    // Fields are read left to right once per line: visit the mapping by column.
    std::vector<std::size_t> order(mapping.size());
    std::iota(order.begin(), order.end(), 0);
    // Field only moves forward, so positions are visited in column order. For example, mapping {3,
    // -1, 1} gives order {1, 2, 0}: the -1 comes first and is skipped, then column 1, then column
    // 3.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return mapping[a] < mapping[b]; });
    std::vector<std::vector<std::string>> rows;
    rows.reserve(accepted.size());
    for (std::size_t line : accepted) {
        // At least one cell, so row[0] exists even for an empty mapping.
        std::vector<std::string> row(std::max<std::size_t>(mapping.size(), 1));
        CCsvFieldWalker walker(lines[line], separators);
        for (std::size_t position : order) {
            if (mapping[position] < 0)
                continue;
            const std::string_view raw = walker.Field(mapping[position]);
            if (position == 0)
                CheckPhoneNumber(&row[0], raw, false);
            else
                row[position] = CsvFieldText(raw, toUtf8);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace msg
