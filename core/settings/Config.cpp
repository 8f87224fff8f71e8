#include "core/settings/Config.h"

#include "platform/paths/Xdg.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace msg {
namespace {

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

template <typename T>
bool ParseNumber(const std::string& text, T& out, T min, T max)
{
    long long v = 0;
    const auto* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || v < min || v > max)
        return false;
    out = static_cast<T>(v);
    return true;
}

bool Apply(const std::string& key, const std::string& value, MessengerConfig& c)
{
    if (key == "gateway_host") { c.gatewayHost = value; return !value.empty(); }
    if (key == "connect_host") { c.connectHost = value; return !value.empty(); }
    if (key == "port") return ParseNumber<uint16_t>(value, c.port, 1, 65535);
    if (key == "connect_timeout_ms") return ParseNumber<int>(value, c.connectTimeoutMs, 1, 3600000);
    if (key == "idle_timeout_ms") return ParseNumber<int>(value, c.idleTimeoutMs, 1, 3600000);
    if (key == "container_password") { c.containerPassword = value; return true; }
    if (key == "app_hash") { c.appHash = value; return !value.empty(); }
    if (key == "max_reply_bytes") return ParseNumber<std::int64_t>(value, c.maxReplyBytes, 1, INT64_MAX);
    return true; // unknown keys are left for newer programs
}

} // namespace

void ParseConfigText(const std::string& text, MessengerConfig& config,
                     std::vector<std::string>* errors)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        const auto eq = t.find('=');
        MessengerConfig candidate = config;
        if (eq == std::string::npos || !Apply(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)), candidate)) {
            if (errors)
                errors->push_back("line " + std::to_string(number) + ": " + t);
            continue;
        }
        config = candidate;
    }
}

std::vector<fs::path> ConfigFiles()
{
    return {platform::ProgramDir() / "messenger.conf",
            platform::ConfigHome() / "Messenger" / "messenger.conf"};
}

MessengerConfig LoadConfig(std::vector<std::string>* errors)
{
    MessengerConfig config;
    for (const auto& file : ConfigFiles()) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            continue;
        std::vector<std::string> fileErrors;
        ParseConfigText(std::string(std::istreambuf_iterator<char>(in), {}), config, &fileErrors);
        if (errors)
            for (auto& e : fileErrors)
                errors->push_back(file.string() + ": " + e);
    }
    return config;
}

} // namespace msg
