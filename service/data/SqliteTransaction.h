#pragma once
// One checked write transaction on a CSqliteDb: the core's transaction (the
// write lock taken at its start, waiting up to the busy time-out; anything
// not committed rolled back), with its failures kept as the database's error
// text, where the service's log lines read them.

#include "core/db/Transaction.h"
#include "service/data/SqliteDb.h"

namespace svc {

class CSqliteTransaction {
public:
    explicit CSqliteTransaction(CSqliteDb& db);
    CSqliteTransaction(const CSqliteTransaction&) = delete;
    CSqliteTransaction& operator=(const CSqliteTransaction&) = delete;

    // False when BEGIN failed; the database's error text says why.
    bool Started() const { return transaction_.Begun(); }
    // False when COMMIT failed; the changes are then rolled back.
    bool Commit();
    void Rollback() { transaction_.Rollback(); }

private:
    CSqliteDb& db_;
    msg::CTransaction transaction_;
};

} // namespace svc
