#pragma once
// Per-user folders after the XDG base directories. These stand in for the
// Windows per-user and common application-data folders; a test isolates itself
// by pointing the variables at temporary folders.

#include <filesystem>

namespace platform {

// $XDG_CONFIG_HOME, else ~/.config
std::filesystem::path ConfigHome();
// $XDG_DATA_HOME, else ~/.local/share
std::filesystem::path DataHome();
// $XDG_RUNTIME_DIR, else CacheRuntimeDir()
std::filesystem::path RuntimeDir();
// The stand-in runtime folder under the user's own cache folder
// ($XDG_CACHE_HOME, else ~/.cache), for when the session has none or its
// folder cannot be trusted.
std::filesystem::path CacheRuntimeDir();

// Creates the folder and its parents when missing and makes the last one 0700.
// Returns false when the folder could not be made, or when it is a link or
// belongs to another user.
bool MakePrivateDir(const std::filesystem::path& dir);
// True when the folder is a real folder of this user (no link) that others
// have no access to. Changes nothing.
bool IsPrivateDir(const std::filesystem::path& dir);

// Folder of the running program (for files installed beside it).
std::filesystem::path ProgramDir();

} // namespace platform
