/*
 * Low-level helpers that the durable and append-only writers build on: whole writes, folder syncs,
 * and temporary files that remain on disk only once fully written and synced.
 */
#include "platform/files/FileWrite.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool MakePrivateFileIfMissing(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // With O_EXCL, anything already at the path, a link included, fails with EEXIST, which counts
    // as success.
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    return true;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would repeat forever, so it ends the attempt.
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int WriteTempFile(const std::filesystem::path& folder, std::string_view bytes, std::string& tempPath)
{
    // mkstemp replaces the XXXXXX inside tempPath itself, which is how the caller learns the name.
    tempPath = (folder / ".tmp-XXXXXX").string();
    const int fd = ::mkstemp(tempPath.data()); // 0600, O_EXCL
    if (fd < 0)
        return errno;
    int err = 0;
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0)
        err = errno ? errno : EIO;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        ::unlink(tempPath.c_str());
    return err;
}

} // namespace platform
