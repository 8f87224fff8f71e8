#pragma once
// The rows of a data source's statement, read whole into a temporary table of
// the service's connection before any of them enters the store. Reading a
// source can take as long as the source likes (a slow server, 100,000 rows);
// filling the connection's own temporary table takes no lock on the client's
// file, so the store's write lock is then held only for the one short
// transaction that copies the staged rows in (CopyInto), all or nothing.

#include "service/data/MessageRowReader.h"
#include "service/data/SqliteDb.h"

namespace svc {

class CStagedRows {
public:
    enum class Read {
        Done,           // every row of the source is staged
        Stopped,        // the stop came amid the rows
        SourceFailed,   // a fetch failed (the statement's error text says why)
        StoreFailed,    // the temporary table could not be written (the database's error text)
    };

    explicit CStagedRows(CSqliteDb& db);
    // Forgets the staged rows.
    ~CStagedRows();
    CStagedRows(const CStagedRows&) = delete;
    CStagedRows& operator=(const CStagedRows&) = delete;

    // Reads every row the reader gives (from where it stands) into the table.
    Read ReadAll(CMessageRowReader& rows);
    int Count() const { return count_; }
    // Inserts the staged rows into the table in the order they were read,
    // inside the caller's transaction; false (the database's error text says
    // why) when the insert failed.
    bool CopyInto(MessageTable table);

private:
    bool Stage(const CMessageRowReader& rows, msg::CStatement& insert);

    CSqliteDb& db_;
    int count_ = 0;
};

} // namespace svc
