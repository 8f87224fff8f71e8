#pragma once
// An advisory lock on a file, taken without waiting. It belongs to the open
// file (flock), so two holders in one process exclude each other as two
// processes do, and the system lets it go when its holder closes the file or
// dies: a killed holder never leaves it taken.

#include <filesystem>

namespace platform {

class CFileLock {
public:
    enum class State { Held, HeldElsewhere, Failed };

    // Opens (creating it 0600 when missing, never through a symbolic link)
    // and tries to lock the file.
    explicit CFileLock(const std::filesystem::path& path);
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    State state() const { return state_; }
    // The errno value when the file could not be opened or locked.
    int Error() const { return error_; }

private:
    int fd_ = -1;
    State state_ = State::Failed;
    int error_ = 0;
};

} // namespace platform
