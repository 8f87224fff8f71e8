#pragma once
// The configuration file messenger.conf, read by both programs. It holds the
// values that are fixed for an installation rather than chosen by the user:
// where the gateway lives, the time-outs, the resource container's password
// and the application hash of the send request.
//
// Format: one "key = value" per line; blank lines and lines starting with '#'
// are ignored. The file installed beside the programs is read first, then
// $XDG_CONFIG_HOME/Messenger/messenger.conf, whose values override it.
//
// A line that cannot be used (a value that does not fit its key, a key this
// program does not know, a line without '=') is reported with its file, line
// and key, and leaves the value in effect as it was: the default, or what an
// earlier line or file gave.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace msg {

struct MessengerConfig {
    std::string gatewayHost = "api.quelvix.com";   // named in Host: and absolute targets
    std::string connectHost = "api.quelvix.com";   // what a direct connection resolves
    uint16_t port = 80;                            // the gateway's port: connected to directly, named to a proxy
    int connectTimeoutMs = 15000;
    int idleTimeoutMs = 60000;                     // longest silence while a reply arrives
    std::string containerPassword = "velmora";     // opens resource.bin
    std::string appHash = "0E8A4E0F4D6B9502C5A6E5A5E2E4D4D27D7B7D68";
    std::int64_t maxReplyBytes = std::int64_t{64} << 20;   // a longer reply is refused as too large
    int odbcLoginTimeoutS = 15;                    // the service's connect to its data source
    int odbcQueryTimeoutS = 120;                   // the service's statement on its data source
};

// One line that could not be used.
struct ConfigProblem {
    enum class Kind {
        BadValue,     // the key is known, its value does not fit it
        UnknownKey,   // no such key
        NotKeyValue,  // the line has no '='
    };
    Kind kind = Kind::BadValue;
    std::filesystem::path file;   // empty for a text parsed on its own
    int line = 0;                 // 1 for the first line
    std::string key;              // as written (empty for NotKeyValue)
    std::string value;            // as written (empty for NotKeyValue)
    // What the key takes (BadValue): a text that is not empty, or a whole
    // number from min to max.
    bool number = false;
    long long min = 0, max = 0;
    std::string inEffect;         // the value used instead (BadValue)
};

// One line of plain text for standard error and logs.
std::string ConfigProblemText(const ConfigProblem& problem);

// Parses the text of one configuration file over the given values.
void ParseConfigText(const std::string& text, MessengerConfig& config,
                     std::vector<ConfigProblem>* problems, const std::filesystem::path& file = {});
// The same, with each problem as its line of text.
void ParseConfigText(const std::string& text, MessengerConfig& config,
                     std::vector<std::string>* errors = nullptr);

// The files read by LoadConfig, in the order they are applied.
std::vector<std::filesystem::path> ConfigFiles();

// Defaults, then every file of ConfigFiles() that exists.
MessengerConfig LoadConfig(std::vector<ConfigProblem>* problems);
MessengerConfig LoadConfig(std::vector<std::string>* errors = nullptr);

} // namespace msg
