#pragma once
// One checked write transaction on a CSqliteDb: it takes the write lock at its
// start (waiting up to the busy time-out), and anything not committed is rolled
// back, so a failure leaves the tables as they were.

#include "service/data/SqliteDb.h"

namespace svc {

class CSqliteTransaction {
public:
    explicit CSqliteTransaction(CSqliteDb& db);
    ~CSqliteTransaction();
    CSqliteTransaction(const CSqliteTransaction&) = delete;
    CSqliteTransaction& operator=(const CSqliteTransaction&) = delete;

    // False when BEGIN failed; the database's error text says why.
    bool Started() const { return started_; }
    // False when COMMIT failed; the changes are then rolled back.
    bool Commit();
    void Rollback();

private:
    CSqliteDb& db_;
    bool started_ = false;
};

} // namespace svc
