#include "service/data/SqliteTransaction.h"

#include <sqlite3.h>

namespace svc {

CSqliteTransaction::CSqliteTransaction(CSqliteDb& db) : db_(db)
{
    started_ = db_.ExecChecked("BEGIN IMMEDIATE TRANSACTION;");
}

CSqliteTransaction::~CSqliteTransaction()
{
    Rollback();
}

bool CSqliteTransaction::Commit()
{
    if (!started_)
        return false;
    if (db_.ExecChecked("COMMIT TRANSACTION;")) {
        started_ = false;
        return true;
    }
    const std::string reason = db_.GetErrorText();
    Rollback();
    db_.KeepErrorText(reason);
    return false;
}

void CSqliteTransaction::Rollback()
{
    if (!started_)
        return;
    started_ = false;
    // A failed statement may already have ended the transaction.
    if (db_.Handle() && !sqlite3_get_autocommit(db_.Handle()))
        db_.ExecChecked("ROLLBACK TRANSACTION;");
}

} // namespace svc
