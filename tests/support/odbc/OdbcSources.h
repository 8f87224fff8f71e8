#pragma once
// A private unixODBC configuration for one test: odbcinst.ini naming the SQLite
// ODBC driver "SQLite3" and an odbc.ini of data sources, both in a temporary
// folder that ODBCSYSINI and ODBCINI point at while the object lives.
//
// unixODBC reads its ini files once per process and keeps them, so a test that
// needs another set of data sources than an earlier test of the same process saw
// should run its case in a child process (see ChildProcess.h).

#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>

namespace testsupport {

class OdbcSources {
public:
    OdbcSources();
    OdbcSources(const OdbcSources&) = delete;
    OdbcSources& operator=(const OdbcSources&) = delete;

    // Adds a data source named `name` over the SQLite database file `database`
    // (the file is created by the driver on first connect when it is missing).
    // `busyTimeoutMs` is how long the driver waits for a locked file (its
    // own default is 100 s).
    void AddSqliteSource(const std::string& name, const std::filesystem::path& database,
                         const std::string& description = "SQLite3", int busyTimeoutMs = 5000);

    const std::filesystem::path& folder() const { return dir_.path(); }
    std::filesystem::path odbcIni() const { return dir_ / "odbc.ini"; }
    std::filesystem::path odbcinstIni() const { return dir_ / "odbcinst.ini"; }

    // The driver's shared object; empty when it was not found at configure time.
    static std::string DriverPath();
    // The driver name written to odbcinst.ini.
    static constexpr const char* kDriverName = "SQLite3";

private:
    TempDir dir_;
    ScopedEnv sysIni_;
    ScopedEnv userIni_;
    ScopedEnv instIni_;
};

} // namespace testsupport
