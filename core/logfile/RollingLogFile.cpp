#include "core/logfile/RollingLogFile.h"

#include <cstdio>

namespace msg {

bool CRollingLogFile::Open(const std::filesystem::path& path)
{
    path_ = path;
    lock_.Close();
    if (!file_.Open(path))
        return false;
    // Without its lock file the log is still written; only a rollover at the
    // same moment as another writer's could then cost the file before.
    lock_.Open(LockOf(path));
    return true;
}

void CRollingLogFile::Close()
{
    file_.Close();
    lock_.Close();
}

std::filesystem::path CRollingLogFile::LockOf(const std::filesystem::path& path)
{
    return path.string() + ".lock";
}

std::filesystem::path CRollingLogFile::PreviousOf(const std::filesystem::path& path)
{
    return path.string() + ".1";
}

bool CRollingLogFile::Append(std::string_view text)
{
    if (!file_.IsOpen())
        return false;
    const bool locked = lock_.TryLock(lockMissed_ ? std::chrono::milliseconds(0) : kLogLockPatience);
    lockMissed_ = !locked && lock_.IsOpen();
    FollowRollover();
    if (locked)
        RollIfFull(text.size());
    const bool written = file_.Append(text);
    if (locked)
        lock_.Unlock();
    return written;
}

void CRollingLogFile::FollowRollover()
{
    if (file_.IsAt(path_))
        return;
    // Rolled over (or removed) by someone else: the file at the path is the
    // log now. When it cannot be opened, the old one is kept.
    platform::CAppendOnlyFile current;
    if (current.Open(path_))
        file_ = std::move(current);
}

void CRollingLogFile::RollIfFull(std::uint64_t adding)
{
    const long long size = file_.Size();
    if (size <= 0 || static_cast<std::uint64_t>(size) + adding <= maxBytes_)
        return;
    // Renaming keeps the open file whole: a reader or another writer that has
    // it open reads or writes on in "<name>.1".
    if (std::rename(path_.c_str(), PreviousOf(path_).c_str()) != 0)
        return;   // the file grows on rather than losing the text
    platform::CAppendOnlyFile fresh;
    if (fresh.Open(path_))
        file_ = std::move(fresh);
}

} // namespace msg
