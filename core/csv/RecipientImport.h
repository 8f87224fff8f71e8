#pragma once
// Recipients of a message from a delimited file: which lines carry a valid
// number, and the recipient rows made of the accepted lines.

#include "core/csv/ContactImport.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

struct RecipientCheck {
    std::vector<std::size_t> accepted;    // lines whose number passes, in file order
    std::vector<ImportFailedRow> failed;  // the ignored header row first, when set
};

// Sorts the lines by the phone-number rule applied to the number column.
RecipientCheck CheckRecipientLines(const std::vector<std::string_view>& lines, int gsmColumn,
                                   std::string_view separators, bool ignoreFirstRow,
                                   const std::function<void(std::size_t, std::size_t)>& progress = {});

// One row per accepted line: position 0 the normalised number, then per
// mapping position (title, name, surname, tags...) the mapped cell as UTF-8
// without NUL characters (CsvFieldText), empty when unmapped (-1). mapping[0] is the number's column.
std::vector<std::vector<std::string>> BuildRecipientRows(
    const std::vector<std::string_view>& lines, const std::vector<std::size_t>& accepted,
    const std::vector<int>& mapping, std::string_view separators,
    const std::function<std::string(std::string_view)>& toUtf8 = {});

} // namespace msg
