#pragma once
// The configuration file messenger.conf, read by both programs. It holds the
// values that are fixed for an installation rather than chosen by the user:
// where the gateway lives, the time-outs, the resource container's password
// and the application hash of the send request.
//
// Format: one "key = value" per line; blank lines and lines starting with '#'
// are ignored; unknown keys are ignored. The file installed beside the
// programs is read first, then $XDG_CONFIG_HOME/Messenger/messenger.conf,
// whose values override it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace msg {

struct MessengerConfig {
    std::string gatewayHost = "api.quelvix.com";   // named in Host: and absolute targets
    std::string connectHost = "api.quelvix.com";   // what a direct connection resolves
    uint16_t port = 80;                            // port of a direct connection
    int connectTimeoutMs = 15000;
    int idleTimeoutMs = 60000;                     // longest silence while a reply arrives
    std::string containerPassword = "velmora";     // opens resource.bin
    std::string appHash = "0E8A4E0F4D6B9502C5A6E5A5E2E4D4D27D7B7D68";
    std::int64_t maxReplyBytes = std::int64_t{64} << 20;   // a longer reply is refused as too large
};

// Parses the text of one configuration file over the given values. Lines that
// cannot be understood are reported in `errors` and leave the value as it was.
void ParseConfigText(const std::string& text, MessengerConfig& config,
                     std::vector<std::string>* errors = nullptr);

// The files read by LoadConfig, in the order they are applied.
std::vector<std::filesystem::path> ConfigFiles();

// Defaults, then every file of ConfigFiles() that exists.
MessengerConfig LoadConfig(std::vector<std::string>* errors = nullptr);

} // namespace msg
