#pragma once
// A log file that cannot fill the disk: appended to as platform's
// CAppendOnlyFile is (private to the user, never through a link, each text
// one write), and rolled over once the next text would take it past its
// size: the file becomes "<name>.1" (replacing the one before) and a new file
// is begun. So a log holds at most about twice its size on the disk. The
// client's traffic log and the service's log both keep theirs this way.
//
// Every process writing the file (the service, each qx-service action, the
// client) takes an advisory lock on "<name>.lock" for each text: the size
// check, a rollover and the write happen under it, so two writers never roll
// the file over at once (one would replace the "<name>.1" the other just
// made) and no text is lost. The lock is only tried, briefly: a process that
// holds it on and on (one stopped mid-write) must not hold up every line of
// the others. Without it the text is written all the same and the rollover
// is left to a later text; after a miss the next texts try once without
// waiting until the lock is had again. A file no longer at the path
// (another process rolled it over) is left for the one now there. Callers
// serialise their own writes within the process.

#include "platform/files/AppendOnlyFile.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace msg {

// The size at which each log file rolls over.
inline constexpr std::uint64_t kLogFileMaxBytes = 8ull * 1024 * 1024;
// How long a text tries for the lock before it is written without it.
inline constexpr std::chrono::milliseconds kLogLockPatience{100};

class CRollingLogFile {
public:
    explicit CRollingLogFile(std::uint64_t maxBytes = kLogFileMaxBytes) : maxBytes_(maxBytes) {}
    CRollingLogFile(const CRollingLogFile&) = delete;
    CRollingLogFile& operator=(const CRollingLogFile&) = delete;

    // Closes any open file first. False, with the reason in Error(), when the
    // file cannot be opened or is refused.
    bool Open(const std::filesystem::path& path);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& Error() const { return file_.Error(); }

    // Rolls the file over first when the text would take it past its size
    // (a file holding nothing yet takes any text). False when nothing is open
    // or the text could not be written whole.
    bool Append(std::string_view text);

    // Where the file before the current one is kept.
    static std::filesystem::path PreviousOf(const std::filesystem::path& path);
    // The file whose lock every writer of the log takes.
    static std::filesystem::path LockOf(const std::filesystem::path& path);

private:
    // Reopens the file at the path when another process rolled it over.
    void FollowRollover();
    // Rolls the file over when `adding` bytes would take it past the size
    // (under the lock only).
    void RollIfFull(std::uint64_t adding);

    std::uint64_t maxBytes_;
    std::filesystem::path path_;
    platform::CAppendOnlyFile file_;
    platform::CAppendOnlyFile lock_;   // never written: only locked
    bool lockMissed_ = false;          // the last text went without the lock
};

} // namespace msg
