#pragma once
// Where the client keeps its data (database, traffic log) and where the
// service writes its log: one folder under the per-user data folder, named by
// the maker's name from the language table, then "Messenger".

#include <filesystem>
#include <optional>
#include <string>

namespace msg {

inline constexpr char kServiceLogName[] = "qx-service.log";

// Nullopt when the maker's name is no single folder name (empty, "." or
// "..", or with a slash, a backslash or a NUL in it).
std::optional<std::filesystem::path> ClientDataFolder(const std::string& manufacturer);
std::optional<std::filesystem::path> ServiceLogPath(const std::string& manufacturer);

} // namespace msg
