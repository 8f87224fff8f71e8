#pragma once
// What became of the results a send kept beside the store, in the client's
// words: the rows filed in Sent Items, the rows held (their id already
// stands there), the results that matched no row, and why the filing could
// not be done. The send's progress, the start-up filing and the commands on
// Outbox rows say it alike.

#include "core/send/KeptFiling.h"

#include <string>
#include <vector>

namespace msg {

class CLanguageTable;

// The texts of a filing of kept results (one per thing to say; none when
// nothing was filed, held or dropped).
std::vector<std::u16string> KeptFiledTexts(const CLanguageTable& texts, const BatchFiling& filing);

// Every text of an outcome of FileKeptResults, the filing's and its error's.
std::vector<std::u16string> KeptOutcomeTexts(const CLanguageTable& texts, const KeptFilingOutcome& outcome);

} // namespace msg
