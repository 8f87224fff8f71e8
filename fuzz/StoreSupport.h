#pragma once
// A real client database for the targets whose replies are stored: db.db with
// the full schema in the target's private folder, opened once per process.

#include "core/db/MessageDb.h"

#include <string>

namespace fuzz {

msg::CMessageDb& Store();
// The first column of the first row of a query, as text ("" when none).
std::string StoreValue(const std::string& sql);

} // namespace fuzz
