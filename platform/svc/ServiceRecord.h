#pragma once
// The installed-services record: one small file per service in a private folder
// under $XDG_CONFIG_HOME. Service names ignore letter case, so the file is named
// after the name in lower case; the name as created is kept inside.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct ServiceConfig {
    std::string name;          // as created
    std::string displayName;
    uint32_t serviceType = 0;
    uint32_t startType = 0;
    uint32_t errorControl = 0;
    std::string binaryPath;    // program path, optionally in double quotation marks
};

class CServiceRecord {
public:
    // A name is usable when it is not empty, at most 256 bytes long, holds no
    // slash, backslash or control character and does not start with a dot.
    static bool IsValidName(const std::string& name);
    // The name in lower case (ASCII letters), the key of the record.
    static std::string Key(const std::string& name);

    static std::filesystem::path Folder();
    // Where a running service listens for control codes and status queries.
    static std::filesystem::path ControlSocketPath(const std::string& name);

    // Writes a new record; error kErrorServiceExists when one with the name
    // (in any letter case) exists, or another error number.
    static uint32_t Create(const ServiceConfig& config);
    static std::optional<ServiceConfig> Load(const std::string& name);
    // kErrorServiceMarkedForDelete when the record is already gone.
    static uint32_t Remove(const std::string& name);
};

} // namespace platform
