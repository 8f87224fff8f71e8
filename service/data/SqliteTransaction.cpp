/*
 * Wraps the core transaction so that a failed BEGIN or COMMIT leaves its error text on the
 * database.
 */
#include "service/data/SqliteTransaction.h"

namespace svc {

CSqliteTransaction::CSqliteTransaction(CSqliteDb& db) : db_(db), transaction_(db.Handle())
{
    if (!transaction_.Begun())
        db_.KeepErrorText(transaction_.Error());
}

bool CSqliteTransaction::Commit()
{
    if (transaction_.Commit())
        return true;
    // An empty error is not kept, so the database's earlier text stays.
    if (!transaction_.Error().empty())
        db_.KeepErrorText(transaction_.Error());
    return false;
}

} // namespace svc
