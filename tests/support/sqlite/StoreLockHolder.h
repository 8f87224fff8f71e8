#pragma once
// Another program writing the store: a connection of its own that takes the
// store's write lock and holds it for a while from a thread of its own, as a
// long command of the client or the service's sync would.

#include <filesystem>
#include <future>
#include <thread>

namespace testsupport {

class StoreLockHolder {
public:
    // Takes the lock before it returns (false from Taken() when it could not)
    // and lets it go `holdMs` later. `exclusive`: readers wait too, as they
    // do while a writer of a rollback journal commits or spills its pages.
    StoreLockHolder(const std::filesystem::path& file, int holdMs, bool exclusive = true);
    // Waits until the lock has been let go.
    ~StoreLockHolder();
    StoreLockHolder(const StoreLockHolder&) = delete;
    StoreLockHolder& operator=(const StoreLockHolder&) = delete;

    bool Taken() const { return taken_; }

private:
    std::thread thread_;
    bool taken_ = false;
};

} // namespace testsupport
