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

int CheckRoom(const std::filesystem::path& folder, std::int64_t bytes)
{
    if (bytes <= 0)
        return 0;
    const int fd = OpenNameless(folder);
    if (fd < 0)
        return errno;
    // posix_fallocate gives the blocks for real (or writes them where the
    // file system cannot allocate without writing), so a full disk says so.
    const int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    ::close(fd);
    return rc;
}

bool IsNoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

} // namespace platform
