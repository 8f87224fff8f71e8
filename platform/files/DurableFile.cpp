/*
 * Replaces or removes a file so the change survives a crash: the new content goes to a synced
 * temporary file in the same folder, rename swaps it in, and the folder is synced.
 */
#include "platform/files/DurableFile.h"

#include "platform/files/FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    const auto folder = path.parent_path();
    // A bare name such as "log.txt" gives ".", so the temporary file lands beside the target and
    // rename can replace it.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

} // namespace

int ReplaceFileDurably(const std::filesystem::path& path, std::string_view bytes)
{
    const auto folder = FolderOf(path);
    std::string temp;
    if (const int error = WriteTempFile(folder, bytes, temp); error != 0)
        return error;
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return error;
    }
    return SyncFolder(folder);
}

int RemoveFileDurably(const std::filesystem::path& path)
{
    if (::unlink(path.c_str()) != 0)
        return errno == ENOENT ? 0 : errno;
    return SyncFolder(FolderOf(path));
}

} // namespace platform
