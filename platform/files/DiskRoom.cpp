#include "platform/files/DiskRoom.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

// A file nobody can open by name: O_TMPFILE where the file system has it,
// else a fresh name removed at once.
int OpenNameless(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    std::string name = (folder / ".room-XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

} // namespace

int AllocateFile(int fd, std::int64_t bytes)
{
    if (::fallocate(fd, 0, 0, bytes) == 0)
        return 0;
    if (errno != EOPNOTSUPP)
        return errno;
    // The file system cannot allocate without writing (network and
    // compressing ones): posix_fallocate writes the blocks, and a full disk
    // may show only once they are flushed.
    const int rc = ::posix_fallocate(fd, 0, bytes);
    if (rc != 0)
        return rc;
    return ::fsync(fd) == 0 ? 0 : errno;
}

int CheckRoom(const std::filesystem::path& folder, std::int64_t bytes)
{
    if (bytes <= 0)
        return 0;
    const int fd = OpenNameless(folder);
    if (fd < 0)
        return errno;
    int rc = AllocateFile(fd, bytes);
    // A network file system may report what its server refused only here.
    if (::close(fd) != 0 && rc == 0)
        rc = errno;
    return rc;
}

bool IsNoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

} // namespace platform
