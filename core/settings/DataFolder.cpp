#include "core/settings/DataFolder.h"

#include "platform/paths/Xdg.h"

namespace msg {

std::optional<std::filesystem::path> ClientDataFolder(const std::string& manufacturer)
{
    // The name comes from a language text: it must stay one folder name.
    if (manufacturer.empty() || manufacturer == "." || manufacturer == ".." ||
        manufacturer.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return std::nullopt;
    return platform::DataHome() / manufacturer / "Messenger";
}

std::optional<std::filesystem::path> ServiceLogPath(const std::string& manufacturer)
{
    const auto folder = ClientDataFolder(manufacturer);
    if (!folder)
        return std::nullopt;
    return *folder / kServiceLogName;
}

} // namespace msg
