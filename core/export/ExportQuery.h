#pragma once
// The running statement of an export. Only the exported columns are asked
// of the database: the folder statement is read through an outer SELECT of
// those columns, so a column the export drops (a formatted date, say) is
// never computed. Rows are stepped one at a time; the cells of the current
// row are views into SQLite's own memory, valid until the next step, so no
// row is copied and nothing holds the whole result.

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace msg {

class ExportQuery {
public:
    ExportQuery() = default;
    ~ExportQuery();
    ExportQuery(const ExportQuery&) = delete;
    ExportQuery& operator=(const ExportQuery&) = delete;

    // Prepares `sql` for an export of its columns from `first` up to the last
    // but `skip`. Nothing runs yet. False (the reason in Error()) when the
    // text does not prepare or holds more than one statement.
    bool Prepare(sqlite3* db, std::string_view sql, int first, int skip);

    // The exported columns' names as the statement gives them.
    const std::vector<std::string>& Names() const { return names_; }
    int Columns() const { return static_cast<int>(names_.size()); }
    // True when the first exported column is the pkid, written as an id cell.
    bool IdColumn() const { return idColumn_; }

    // Steps to the next row; false at the end or on a failure (Failed()).
    bool Next();
    // The cells of the current row; NULL is the empty text.
    std::string_view Cell(int column) const { return row_[static_cast<std::size_t>(column)]; }
    // Steps over the rest of the rows without reading them.
    void SkipRest();
    // Rows stepped so far.
    long long RowsSeen() const { return rows_; }

    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }

private:
    // Prepares the one statement of `sql`; `text` (when given) receives the
    // part of `sql` it was made of.
    bool PrepareOne(std::string_view sql, sqlite3_stmt** statement, std::string_view* text = nullptr);
    void Finalize();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    int offset_ = 0;                       // the first exported column in statement_
    std::vector<std::string> names_;
    std::vector<std::string_view> row_;    // reused for every row
    long long rows_ = 0;
    bool idColumn_ = false;
    bool failed_ = false;
    std::string error_;
};

} // namespace msg
