// Long changes of the message store as runs of short transactions
// (ChunkedChange.h).

#include "core/db/ChunkedChange.h"
#include "core/db/MessageDb.h"

#include <sqlite3.h>

#include <thread>

namespace msg {

namespace {

// The temporary table lives in the connection's own temp database: filling
// it takes no lock on the store.
constexpr const char* kPrepareIds =
    "CREATE TEMP TABLE IF NOT EXISTS msg_chunk_ids(`N` INTEGER PRIMARY KEY, `ID` INTEGER NOT NULL);"
    "DELETE FROM temp.msg_chunk_ids;";
constexpr const char* kForgetIds = "DELETE FROM temp.msg_chunk_ids;";

} // namespace

void BindNamed(CStatement& statement, const char* name, std::int64_t value)
{
    if (const int at = sqlite3_bind_parameter_index(statement.get(), name))
        statement.BindInt64(at, value);
}

namespace {

void BindChunk(CStatement& statement, std::int64_t first, std::int64_t last)
{
    BindNamed(statement, ":chunk_first", first);
    BindNamed(statement, ":chunk_last", last);
}

} // namespace

bool CMessageDb::NameChunkRows(const std::string& nameRows, const ChunkBinder& bind, std::int64_t& count)
{
    int rc = sqlite3_exec(db_, kPrepareIds, nullptr, nullptr, nullptr);
    CStatement fill;
    if (rc == SQLITE_OK)
        rc = fill.Prepare(db_, "INSERT INTO temp.msg_chunk_ids(`ID`) " + nameRows);
    if (rc == SQLITE_OK) {
        if (bind)
            bind(fill);
        rc = fill.Step();
    }
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        SetError(rc);
        return false;
    }
    count = sqlite3_changes64(db_);
    return true;
}

int CMessageDb::RunInChunks(const std::string& nameRows, const std::vector<std::string>& statements,
                            const ChunkBinder& bind)
{
    if (db_ == nullptr)
        return 0;
    std::int64_t count = 0;
    if (!NameChunkRows(nameRows, bind, count))
        return 0;
    std::vector<CStatement> prepared(statements.size());
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const int rc = prepared[i].Prepare(db_, statements[i]);
        if (rc != SQLITE_OK || !prepared[i]) {
            SetError(rc == SQLITE_OK ? SQLITE_MISUSE : rc);
            sqlite3_exec(db_, kForgetIds, nullptr, nullptr, nullptr);
            return 0;
        }
        if (bind)
            bind(prepared[i]);
    }
    std::int64_t done = 0;
    bool failed = false;
    CChunkPace pace;
    for (std::int64_t first = 1; first <= count && !failed;) {
        const std::int64_t last = std::min(count, first + pace.Next() - 1);
        const auto start = std::chrono::steady_clock::now();
        int changes = 0;
        failed = !RunInTransaction([&] {
            for (auto& statement : prepared) {
                statement.Reset();
                BindChunk(statement, first, last);
                if (!TryStep(statement, changes))
                    return false;
            }
            return true;
        });
        if (failed)
            break;
        done += changes;
        pace.Took(last - first + 1, std::chrono::steady_clock::now() - start);
        first = last + 1;
        // The lock stays free a moment, so a waiting writer gets in.
        if (first <= count && sqlite3_get_autocommit(db_) != 0)
            std::this_thread::sleep_for(kChunkGap);
    }
    for (auto& statement : prepared)
        statement.Reset();
    sqlite3_exec(db_, kForgetIds, nullptr, nullptr, nullptr);
    return failed ? 0 : static_cast<int>(done);
}

} // namespace msg
