/*
 * Takes the send lock of the store open on a connection, on a file named after the store with
 * "-sendlock"; a store in memory makes no lock and counts as held, and a lock that failed leaves
 * its reason in error_.
 */
#include "core/send/OutboxSendLock.h"

#include <sqlite3.h>

#include <cstring>

namespace msg {

COutboxSendLock::COutboxSendLock(sqlite3* db)
{
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (file == nullptr || *file == '\0')
        return;   // a store in memory
    lock_ = std::make_unique<platform::CFileLock>(LockFileOf(file));
    if (lock_->state() == platform::CFileLock::State::Failed)
        error_ = "Cannot lock the outbox for sending: " + std::string(std::strerror(lock_->Error()));
}

COutboxSendLock::~COutboxSendLock() = default;

bool COutboxSendLock::Held() const
{
    // No lock object means a store in memory: held, and never held elsewhere.
    return !lock_ || lock_->state() == platform::CFileLock::State::Held;
}

bool COutboxSendLock::HeldElsewhere() const
{
    return lock_ && lock_->state() == platform::CFileLock::State::HeldElsewhere;
}

std::filesystem::path COutboxSendLock::LockFileOf(const std::filesystem::path& store)
{
    return store.string() + "-sendlock";
}

} // namespace msg
