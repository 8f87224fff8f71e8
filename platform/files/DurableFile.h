#pragma once
// Files whose content must survive a crash or a power cut as a whole: the
// new content is written to a private file beside the old one, synced, and
// moved over it; the folder is synced too, since a rename or a removal is
// only durable once the folder's entry is. A reader then sees either the old
// content or the new, never a mix, and a link at the path is replaced, never
// followed.

#include "platform/files/FileWrite.h"

#include <filesystem>
#include <string_view>

namespace platform {

// Puts `bytes` in place of the file at `path` (made private to the user).
// 0 once the new content and its name are on disk; otherwise the errno value
// and the file at `path` is left as it was.
int ReplaceFileDurably(const std::filesystem::path& path, std::string_view bytes);

// Removes the file (a missing one is no failure) and syncs its folder. 0, or
// the errno value.
int RemoveFileDurably(const std::filesystem::path& path);

} // namespace platform
