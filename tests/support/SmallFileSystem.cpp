/*
 * Mounts a tmpfs of the given size on a temporary directory, so tests can meet a full or read-only
 * file system. A failed mount, for example without privilege, is recorded in whyNot_ rather than
 * thrown. FillLeaving pads one filler file until only `leave` bytes stay free, Unfill deletes that
 * file, and the destructor detaches the mount.
 */
#include "tests/support/SmallFileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace testsupport {
namespace {

constexpr const char* kFiller = ".filler";

} // namespace

SmallFileSystem::SmallFileSystem(std::uint64_t bytes)
{
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        mounted_ = true;
    else
        whyNot_ = std::string("a tmpfs could not be mounted: ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem()
{
    if (mounted_)
        ::umount2(dir_.path().c_str(), MNT_DETACH);
}

bool SmallFileSystem::FillLeaving(std::uint64_t leave)
{
    struct statvfs fs {};
    if (::statvfs(dir_.path().c_str(), &fs) != 0)
        return false;
    // Example: with 1048576 bytes free and leave 4096, the loop writes 1044480 bytes, which is 15
    // chunks of 65536 and one of 61440.
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (free <= leave)
        return true;
    const int fd = ::open((dir_.path() / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::vector<char> zeros(64 * 1024, '\0');
    std::uint64_t left = free - leave;
    bool ok = true;
    while (left > 0 && ok) {
        const std::size_t chunk = left < zeros.size() ? static_cast<std::size_t>(left) : zeros.size();
        // A short write counts as failure and ends the loop.
        ok = ::write(fd, zeros.data(), chunk) == static_cast<ssize_t>(chunk);
        left -= chunk;
    }
    ::close(fd);
    return ok;
}

bool SmallFileSystem::MakeReadOnly()
{
    return mounted_ &&
           ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

void SmallFileSystem::Unfill()
{
    ::unlink((dir_.path() / kFiller).c_str());
}

} // namespace testsupport
