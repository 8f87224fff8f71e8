/*
 * Builds a throwaway unixODBC setup. The constructor points the ODBC environment variables at a
 * temporary folder and registers the SQLite driver in odbcinst.ini there. Each AddSqliteSource
 * call then appends one data source section to odbc.ini. All writes go through Append, which opens
 * its file in append mode and throws when the stream fails.
 */
#include "tests/support/odbc/OdbcSources.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

void Append(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace

std::string OdbcSources::DriverPath()
{
    return SQLITE_ODBC_DRIVER_PATH;
}

// dir_ is declared before the ScopedEnv members, so the folder already exists when their
// initialisers read its path.
OdbcSources::OdbcSources()
    : sysIni_("ODBCSYSINI", dir_.path().string())
    , userIni_("ODBCINI", (dir_ / "odbc.ini").string())
    , instIni_("ODBCINSTINI", "odbcinst.ini")
{
    if (DriverPath().empty())
        throw std::runtime_error("the SQLite ODBC driver (libsqliteodbc) is not installed");
    Append(odbcinstIni(), std::string("[") + kDriverName + "]\n"
                              "Description=SQLite3 ODBC Driver\n"
                              "Driver=" + DriverPath() + "\n"
                              "Setup=" + DriverPath() + "\n"
                              "Threading=2\n"
                              "UsageCount=1\n\n");
    // Both the user and the system list live in the same file: an empty
    // system list keeps any odbc.ini of the machine out of the test.
    Append(odbcIni(), "");
}

void OdbcSources::AddSqliteSource(const std::string& name, const std::filesystem::path& database,
                                  const std::string& description, int busyTimeoutMs)
{
    // With the default arguments, the section gets Description=SQLite3, Driver=SQLite3 and
    // Timeout=5000.
    Append(odbcIni(), "[" + name + "]\n"
                      "Description=" + description + "\n"
                      "Driver=" + kDriverName + "\n"
                      "Database=" + database.string() + "\n"
                      "Timeout=" + std::to_string(busyTimeoutMs) + "\n\n");
}

} // namespace testsupport
