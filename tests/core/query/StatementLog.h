#pragma once
// Records every statement a connection runs (SQLite's statement trace), so a
// test can tell whether a call queried at all and what it ran.

#include <sqlite3.h>

#include <string>
#include <vector>

namespace querytest {

class StatementLog {
public:
    explicit StatementLog(sqlite3* db) : db_(db)
    {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementLog::OnStatement, this);
    }
    ~StatementLog() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // Top-level statements only (trigger programs are left out).
    const std::vector<std::string>& statements() const { return statements_; }
    void clear() { statements_.clear(); }

private:
    static int OnStatement(unsigned, void* context, void*, void* text)
    {
        auto* self = static_cast<StatementLog*>(context);
        const std::string sql = static_cast<const char*>(text);
        if (sql.rfind("--", 0) != 0)
            self->statements_.push_back(sql);
        return 0;
    }

    sqlite3* db_;
    std::vector<std::string> statements_;
};

} // namespace querytest
