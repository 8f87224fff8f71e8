/*
 * Builds the gateway client's status lines: it fills numbered inserts into language values and
 * turns numbers into UTF-16 decimal text.
 */
#include "core/gateway/StatusText.h"

#include "core/lang/LanguageTable.h"

#include <vector>

namespace msg {

std::u16string FormatInserts(std::u16string_view pattern, std::initializer_list<std::u16string_view> inserts)
{
    const std::vector<std::u16string_view> values(inserts);
    std::u16string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        if (c != u'%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        const char16_t next = pattern[i + 1];
        if (next == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        if (next < u'1' || next > u'9') {
            out += c;
            continue;
        }
        // At most two digits are read. With inserts {a, b}, "%12" gives n = 12, which is more than
        // the two values, so it adds nothing. "%123" gives insert 12 followed by a literal 3.
        std::size_t n = next - u'0';
        std::size_t j = i + 2;
        if (j < pattern.size() && pattern[j] >= u'0' && pattern[j] <= u'9')
            n = n * 10 + (pattern[j++] - u'0');
        if (n <= values.size())
            out += values[n - 1];
        // Leaves i on the last digit read, so the loop's ++i resumes just after the insert.
        i = j - 1;
    }
    return out;
}

std::u16string StatusText(const CLanguageTable& texts, std::u16string_view key,
                          std::initializer_list<std::u16string_view> inserts, std::u16string_view tail)
{
    std::u16string text = FormatInserts(texts.LookupText(key), inserts);
    text += tail;
    return text;
}

std::u16string DecimalText(long long value)
{
    // std::to_string yields only ASCII digits and a minus sign, so widening each byte to char16_t
    // is exact.
    const std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

} // namespace msg
