#pragma once
// A fresh client database for tests: db.db with the full schema in a
// temporary folder of its own, opened through the real message store with the
// project's language texts. Message boxes the store shows are recorded.

#include "core/db/MessageDb.h"
#include "core/lang/LanguageTable.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace testsupport {

// Fills the table with the project's language texts: the built lng.txt beside
// the test programs, the very file the programs read.
void LoadProjectLanguage(msg::CLanguageTable& table);
// Fills the table from "KEY<TAB>text" lines given in UTF-8.
void LoadLanguageLines(msg::CLanguageTable& table, const std::string& lines);

// Creates folder/db.db with the full schema (project language) and closes it.
// Returns its path; fails the current test when the schema did not run.
std::filesystem::path MakeDatabaseFile(const std::filesystem::path& folder);

class TestDatabase {
public:
    // The project's language texts.
    TestDatabase();
    // Texts of the given "KEY<TAB>text" lines only.
    explicit TestDatabase(const std::string& languageLines);

    const std::filesystem::path& folder() const { return dir_.path(); }
    std::filesystem::path path() const { return dir_ / "db.db"; }
    msg::CMessageDb& db() { return db_; }
    msg::CLanguageTable& language() { return language_; }
    sqlite3* handle() const { return db_.Handle(); }
    // Texts of the message boxes the store has shown, oldest first.
    const std::vector<std::u16string>& boxes() const { return boxes_; }

    // Runs a statement text on the store's connection; fails the test on error.
    void Exec(const std::string& sql);
    // Every row of the first statement, NULL shown as "NULL"; fails the test on error.
    std::vector<std::vector<std::string>> Rows(const std::string& sql);
    // The first column of the first row ("NULL" for NULL, empty when no row).
    std::string Value(const std::string& sql);
    // A copy of the file as it stands: the write-ahead log is carried into
    // the file first, since a copy of the file alone would miss what it holds.
    void CopyFileTo(const std::filesystem::path& file);

private:
    TempDir dir_;
    msg::CLanguageTable language_;
    std::vector<std::u16string> boxes_;
    msg::CMessageDb db_;
};

} // namespace testsupport
