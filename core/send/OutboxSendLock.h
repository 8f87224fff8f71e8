#pragma once
// One sender of the Outbox at a time, across the client and the service and
// any copies of either: a send run holds an advisory lock on a file beside
// the store (its name with "-sendlock"), taken without waiting. A program
// that finds it held sends nothing in that run; the system lets it go when
// its holder ends or dies. Without it both programs select the same rows and
// each message of them goes out twice.
//
// The lock is no SQLite lock: it is held across the whole run, exchanges
// included, while pulls and list reads go on beside it.

#include "platform/files/FileLock.h"

#include <filesystem>
#include <memory>
#include <string>

struct sqlite3;

namespace msg {

class COutboxSendLock {
public:
    // Tries to take the lock of the store open on `db`. A store in memory
    // has no other sender: its lock is held at once.
    explicit COutboxSendLock(sqlite3* db);
    ~COutboxSendLock();
    COutboxSendLock(const COutboxSendLock&) = delete;
    COutboxSendLock& operator=(const COutboxSendLock&) = delete;

    bool Held() const;
    // Another run, of this program or the other one, is sending.
    bool HeldElsewhere() const;
    // Why the lock could not be taken when neither holds (its file cannot be
    // made, say); nothing may be sent then either.
    const std::string& Error() const { return error_; }

    static std::filesystem::path LockFileOf(const std::filesystem::path& store);

private:
    std::unique_ptr<platform::CFileLock> lock_;
    std::string error_;
};

} // namespace msg
