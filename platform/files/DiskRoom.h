#pragma once
// Whether a file system can still take a number of bytes. SQLite keeps the
// pages a transaction adds in memory until it commits, so a write that is
// rolled back never asks the disk for room: only an allocation does.

#include <cstdint>
#include <filesystem>

namespace platform {

// Allocates `bytes` in a nameless file in `folder` and lets them go again.
// 0 when the room was there; otherwise the errno value (ENOSPC on a full
// disk, EDQUOT over the user's quota, another value when the folder could not
// be asked).
int CheckRoom(const std::filesystem::path& folder, std::int64_t bytes);

// Gives the open file `fd` its first `bytes` of blocks for real, so that
// writes within them need no new room: 0, or the errno value.
int AllocateFile(int fd, std::int64_t bytes);

// True for the errno values that mean the disk (or the user's share of it)
// is full.
bool IsNoRoom(int error);

} // namespace platform
