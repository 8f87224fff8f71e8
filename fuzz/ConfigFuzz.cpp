// messenger.conf: a configuration written back as a file reads back equal,
// and a line that is refused leaves every value as it was.

#include "core/settings/Config.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool Same(const msg::MessengerConfig& a, const msg::MessengerConfig& b)
{
    return a.gatewayHost == b.gatewayHost && a.connectHost == b.connectHost && a.port == b.port
        && a.connectTimeoutMs == b.connectTimeoutMs && a.idleTimeoutMs == b.idleTimeoutMs
        && a.containerPassword == b.containerPassword && a.appHash == b.appHash && a.maxReplyBytes == b.maxReplyBytes;
}

std::string Written(const msg::MessengerConfig& c)
{
    return "gateway_host = " + c.gatewayHost + "\nconnect_host = " + c.connectHost + "\nport = " + std::to_string(c.port)
           + "\nconnect_timeout_ms = " + std::to_string(c.connectTimeoutMs) + "\nidle_timeout_ms = "
           + std::to_string(c.idleTimeoutMs) + "\ncontainer_password = " + c.containerPassword
           + "\napp_hash = " + c.appHash + "\nmax_reply_bytes = " + std::to_string(c.maxReplyBytes) + "\n";
}

// A value survives the file format when it has no line break and no blank at either end.
bool Writable(const std::string& v)
{
    return v.find_first_of("\r\n") == std::string::npos
        && (v.empty() || (v.front() != ' ' && v.front() != '\t' && v.back() != ' ' && v.back() != '\t'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    msg::MessengerConfig config;
    std::vector<std::string> errors;
    msg::ParseConfigText(text, config, &errors);

    // Line by line gives the same as the whole text.
    msg::MessengerConfig stepwise;
    std::size_t pos = 0, refused = 0;
    while (pos <= text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const msg::MessengerConfig before = stepwise;
        std::vector<std::string> lineErrors;
        msg::ParseConfigText(text.substr(pos, end - pos), stepwise, &lineErrors);
        if (!lineErrors.empty())
            FUZZ_CHECK(Same(before, stepwise));
        refused += lineErrors.size();
        pos = end + 1;
    }
    FUZZ_CHECK(Same(config, stepwise));
    FUZZ_CHECK(refused == errors.size());

    if (Writable(config.gatewayHost) && Writable(config.connectHost) && Writable(config.containerPassword)
        && Writable(config.appHash)) {
        msg::MessengerConfig back;
        std::vector<std::string> backErrors;
        msg::ParseConfigText(Written(config), back, &backErrors);
        FUZZ_CHECK(backErrors.empty() || config.containerPassword.empty());
        FUZZ_CHECK(Same(config, back));
    }
    return 0;
}
