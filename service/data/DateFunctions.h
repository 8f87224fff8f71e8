#pragma once
// The SQL functions locdt and oledt that the client's views call, registered
// on the service's own connection.

struct sqlite3;

namespace svc {

bool RegisterDateFunctions(sqlite3* db);

} // namespace svc
