#include "core/worker/ChosenIds.h"

#include "core/db/MessageDb.h"

#include <sqlite3.h>

#include <algorithm>

namespace msg {

namespace {

constexpr const char* kTable = "temp.command_ids";

} // namespace

CChosenIds::CChosenIds(CMessageDb& store, std::vector<std::int64_t> ids) : store_(store)
{
    // Sorted and each once, the ids are appended to the table's key in
    // order instead of being placed one by one across it, and none is
    // looked up first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // One statement for every id, however many: the integers travel as one
    // JSON array of our own making (no outside text enters the statement).
    std::string sql = std::string("DROP TABLE IF EXISTS ") + kTable + "; CREATE TABLE " + kTable +
                      "(id INTEGER PRIMARY KEY); INSERT INTO " + kTable +
                      " SELECT value FROM json_each('[";
    sql.reserve(sql.size() + ids.size() * 9 + 8);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            sql += ',';
        sql += std::to_string(ids[i]);
    }
    sql += "]');";
    ready_ = store_.Exec(sql) == SQLITE_OK;
}

CChosenIds::~CChosenIds()
{
    // A store that runs on after the command keeps no table of it.
    sqlite3_exec(store_.Handle(), (std::string("DROP TABLE IF EXISTS ") + kTable + ";").c_str(), nullptr, nullptr,
                 nullptr);
}

std::string CChosenIds::List()
{
    return std::string("SELECT id FROM ") + kTable;
}

std::string CChosenIds::WhereClause()
{
    return " where pkid in(" + List() + ")";
}

} // namespace msg
