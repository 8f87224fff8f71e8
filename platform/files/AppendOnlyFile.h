#pragma once
// A private log file of the system, opened for appending only: created 0600
// when missing, never through a symbolic link, refused when it is not a
// plain file of this user, and made private when it was not. Each Append is
// one write of the whole text (short writes continued), so lines of other
// writers appending to the same file never interleave. Callers serialise
// their own writes.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class CAppendOnlyFile {
public:
    CAppendOnlyFile() = default;
    ~CAppendOnlyFile() { Close(); }
    CAppendOnlyFile(const CAppendOnlyFile&) = delete;
    CAppendOnlyFile& operator=(const CAppendOnlyFile&) = delete;
    // Takes the other's file (closing its own first); the other is left closed.
    CAppendOnlyFile(CAppendOnlyFile&& other) noexcept;
    CAppendOnlyFile& operator=(CAppendOnlyFile&& other) noexcept;

    // Closes any open file first. False, with the reason in Error(), when
    // the file cannot be opened or is refused.
    bool Open(const std::filesystem::path& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

    // False when nothing is open or the text could not be written whole (a
    // full disk loses log text, never what is being logged).
    bool Append(std::string_view text);

    // An advisory lock on the open file (flock), shared with every process
    // that locks the same file. TryLock tries for it without blocking, again
    // and again for at most `patience` (0: once): another process may hold it
    // for any time (one stopped mid-write holds it until it goes on), and no
    // caller may wait on that. Unlock lets it go. The system lets it go when
    // its holder closes the file or dies.
    bool TryLock(std::chrono::milliseconds patience);
    void Unlock();

    // The open file's size in bytes; -1 when nothing is open or it cannot be
    // asked.
    long long Size() const;
    // The open file is the one at `path` (not renamed or removed since).
    bool IsAt(const std::filesystem::path& path) const;

private:
    int fd_ = -1;
    std::string error_;
};

} // namespace platform
