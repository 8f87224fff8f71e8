#pragma once
// A database file reached through a plain SQLite connection of its own, as
// another program (an ODBC source's owner, a second client) would reach it.

#include <filesystem>
#include <string>

namespace testsupport {

// Runs the statements on the file (created when missing); fails the current
// test when the file cannot be opened or a statement fails.
void ExecOnFile(const std::filesystem::path& file, const std::string& sql);

} // namespace testsupport
