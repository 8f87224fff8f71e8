/*
 * Turns a batch filing, and the outcome that holds it, into localized status texts built with
 * StatusText. It makes one text for each non-empty part, in a fixed order: the filed count, the
 * failed rows, the unmatched rows, then the outcome's error.
 */
#include "core/gateway/KeptFilingText.h"

#include "core/gateway/StatusText.h"
#include "platform/text/Utf.h"

namespace msg {
namespace {

std::u16string CountAndFirst(const CLanguageTable& texts, std::u16string_view key, const std::vector<std::int64_t>& rows)
{
    // rows.front() needs a non-empty list, and both callers test empty() first; failed rows {17,
    // 42} give the count 2 and the first row 17.
    return StatusText(texts, key, {DecimalText(static_cast<long long>(rows.size())), DecimalText(rows.front())});
}

} // namespace

std::vector<std::u16string> KeptFiledTexts(const CLanguageTable& texts, const BatchFiling& filing)
{
    std::vector<std::u16string> said;
    if (filing.filed > 0)
        said.push_back(StatusText(texts, u"TCP_EARLIER_FILED", {DecimalText(filing.filed)}));
    if (!filing.failed.empty())
        said.push_back(CountAndFirst(texts, u"TCP_ERR_FILING", filing.failed));
    if (!filing.unmatched.empty())
        said.push_back(CountAndFirst(texts, u"TCP_KEPT_UNMATCHED", filing.unmatched));
    return said;
}

std::vector<std::u16string> KeptOutcomeTexts(const CLanguageTable& texts, const KeptFilingOutcome& outcome)
{
    std::vector<std::u16string> said = KeptFiledTexts(texts, outcome.filing);
    if (!outcome.error.empty())
        said.push_back(StatusText(texts, u"TCP_KEPT_NOTFILED", {platform::Utf8ToUtf16(outcome.error)}));
    return said;
}

} // namespace msg
