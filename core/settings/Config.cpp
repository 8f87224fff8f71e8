/*
 * Parses configuration text into a MessengerConfig through a table of key rules. Each line that is
 * neither blank nor a comment is split at its first '=', its key is looked up in Keys(), and the
 * rule's Apply parses and range-checks the value and writes it through a pointer to member. A line
 * that fails becomes a ConfigProblem and leaves the config as it was. LoadConfig runs the parser
 * over each file of ConfigFiles() in turn on one config, so later lines and files override earlier
 * ones, and ConfigProblemText turns each problem into one line of text.
 */
#include "core/settings/Config.h"

#include "platform/paths/Xdg.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <type_traits>

namespace fs = std::filesystem;

namespace msg {
namespace {

// Strips spaces, tabs, CR and LF at both ends; "  port = 80\r" becomes "port = 80", an all-blank
// line gives "".
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// One key of the file: its value is a text that must not be empty (unless
// `mayBeEmpty`), or a whole number from min to max. A new key is one row of
// kKeys below.
struct KeyRule {
    // Matched exactly against the text before '=', case included.
    const char* key;
    // TextKey or NumberKey sets exactly one of these four pointers; which one it is decides the
    // field's type.
    std::string MessengerConfig::* text = nullptr;
    uint16_t MessengerConfig::* u16 = nullptr;
    int MessengerConfig::* i32 = nullptr;
    std::int64_t MessengerConfig::* i64 = nullptr;
    // Inclusive bounds, used only by numeric rules.
    long long min = 0, max = 0;
    bool mayBeEmpty = false;

    // A rule without a text member is numeric.
    bool IsNumber() const { return text == nullptr; }

    bool Apply(const std::string& value, MessengerConfig& c) const
    {
        if (!IsNumber()) {
            // The value is taken as trimmed, so spaces inside it stay; an empty value is refused
            // unless mayBeEmpty.
            if (value.empty() && !mayBeEmpty)
                return false;
            c.*text = value;
            return true;
        }
        long long v = 0;
        const char* end = value.data() + value.size();
        // from_chars reads decimal only, with an optional leading '-' but no '+'; the whole value
        // must be used, so "8080x" stops early (p != end) and is refused, as is "70000" for port,
        // which exceeds its max.
        const auto [p, ec] = std::from_chars(value.data(), end, v);
        if (value.empty() || ec != std::errc() || p != end || v < min || v > max)
            return false;
        // The range check above guarantees the value fits the member's type before each cast.
        if (u16)
            c.*u16 = static_cast<uint16_t>(v);
        else if (i64)
            c.*i64 = v;
        else
            c.*i32 = static_cast<int>(v);
        return true;
    }

    // Called after Apply has failed; a failing Apply writes nothing, so this gives the value still
    // in effect.
    std::string Current(const MessengerConfig& c) const
    {
        if (!IsNumber())
            return c.*text;
        if (u16)
            return std::to_string(c.*u16);
        return std::to_string(i64 ? (long long)(c.*i64) : (long long)(c.*i32));
    }
};

KeyRule TextKey(const char* key, std::string MessengerConfig::* member, bool mayBeEmpty = false)
{
    // Aggregate initialisation sets only key; the other members keep their default initialisers.
    KeyRule r{key};
    r.text = member;
    r.mayBeEmpty = mayBeEmpty;
    return r;
}

template <typename T>
KeyRule NumberKey(const char* key, T MessengerConfig::* member, long long min, long long max)
{
    KeyRule r{key};
    // The member's type picks the pointer; any other type goes to i32, which compiles only for
    // int.
    if constexpr (std::is_same_v<T, uint16_t>)
        r.u16 = member;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        r.i64 = member;
    else
        r.i32 = member;
    r.min = min;
    r.max = max;
    return r;
}

const std::vector<KeyRule>& Keys()
{
    // Built once on first call; the table order is the search order.
    static const std::vector<KeyRule> keys = {
        TextKey("gateway_host", &MessengerConfig::gatewayHost),
        TextKey("connect_host", &MessengerConfig::connectHost),
        NumberKey("port", &MessengerConfig::port, 1, 65535),
        NumberKey("connect_timeout_ms", &MessengerConfig::connectTimeoutMs, 1, 3600000),
        NumberKey("idle_timeout_ms", &MessengerConfig::idleTimeoutMs, 1, 3600000),
        TextKey("container_password", &MessengerConfig::containerPassword, true),
        TextKey("app_hash", &MessengerConfig::appHash),
        NumberKey("max_reply_bytes", &MessengerConfig::maxReplyBytes, 1, INT64_MAX),
        NumberKey("odbc_login_timeout_s", &MessengerConfig::odbcLoginTimeoutS, 1, 3600),
        NumberKey("odbc_query_timeout_s", &MessengerConfig::odbcQueryTimeoutS, 1, 86400),
    };
    return keys;
}

const KeyRule* FindKey(const std::string& key)
{
    // Linear, case-sensitive search; nullptr for an unknown key.
    for (const auto& rule : Keys())
        if (key == rule.key)
            return &rule;
    return nullptr;
}

} // namespace

std::string ConfigProblemText(const ConfigProblem& p)
{
    // A problem from text parsed without a file starts at "line N: ".
    std::string where = p.file.empty() ? std::string() : p.file.string() + ", ";
    where += "line " + std::to_string(p.line) + ": ";
    switch (p.kind) {
    case ConfigProblem::Kind::NotKeyValue:
        return where + "the line is not of the form key = value and is left out";
    case ConfigProblem::Kind::UnknownKey:
        return where + "the key " + p.key + " is not known; the line is left out";
    case ConfigProblem::Kind::BadValue:
        // BadValue leaves the switch to build the longer text below.
        break;
    }
    // For "port = 0" while port is 80 the text reads: port = "0" cannot be used (port takes a
    // whole number from 1 to 65535); port stays "80".
    const std::string expected = p.number ? "a whole number from " + std::to_string(p.min) + " to " +
                                                std::to_string(p.max)
                                          : std::string("a text that is not empty");
    return where + p.key + " = \"" + p.value + "\" cannot be used (" + p.key + " takes " + expected +
           "); " + p.key + " stays \"" + p.inEffect + "\"";
}

void ParseConfigText(const std::string& text, MessengerConfig& config,
                     std::vector<ConfigProblem>* problems, const fs::path& file)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // getline splits at '\n'; the '\r' of a CRLF line is removed by Trim.
    while (std::getline(in, line)) {
        // Counted before the skip checks, so numbers match the file's lines, blank and comment
        // lines included.
        ++number;
        const std::string t = Trim(line);
        // '#' is tested after trimming, so an indented '#' line is a comment too; a '#' later in a
        // line is part of its value.
        if (t.empty() || t[0] == '#')
            continue;
        ConfigProblem problem;
        problem.file = file;
        problem.line = number;
        // Only the first '=' splits, so "a = b = c" gives key "a" and value "b = c".
        const auto eq = t.find('=');
        if (eq == std::string::npos) {
            // The line itself is not repeated: it may be a secret that lost its '='.
            problem.kind = ConfigProblem::Kind::NotKeyValue;
        } else {
            problem.key = Trim(t.substr(0, eq));
            problem.value = Trim(t.substr(eq + 1));
            const KeyRule* rule = FindKey(problem.key);
            // A line that was used adds no problem.
            if (rule && rule->Apply(problem.value, config))
                continue;
            if (rule) {
                problem.kind = ConfigProblem::Kind::BadValue;
                problem.number = rule->IsNumber();
                problem.min = rule->min;
                problem.max = rule->max;
                problem.inEffect = rule->Current(config);
            } else {
                problem.kind = ConfigProblem::Kind::UnknownKey;
            }
        }
        // Without a problems vector the lines are still applied; only the reports are dropped.
        if (problems)
            problems->push_back(std::move(problem));
    }
}

void ParseConfigText(const std::string& text, MessengerConfig& config, std::vector<std::string>* errors)
{
    // Runs the full parser with no file name and converts each problem in order.
    std::vector<ConfigProblem> problems;
    ParseConfigText(text, config, &problems);
    if (errors)
        for (const auto& p : problems)
            errors->push_back(ConfigProblemText(p));
}

std::vector<fs::path> ConfigFiles()
{
    // The order is the override order: the file beside the programs, then the per-user one.
    return {platform::ProgramDir() / "messenger.conf",
            platform::ConfigHome() / "Messenger" / "messenger.conf"};
}

MessengerConfig LoadConfig(std::vector<ConfigProblem>* problems)
{
    MessengerConfig config;
    for (const auto& file : ConfigFiles()) {
        // Binary mode keeps the bytes as they are, and Trim removes any '\r'; a file that does not
        // exist or cannot be opened is skipped with no problem reported.
        std::ifstream in(file, std::ios::binary);
        if (!in)
            continue;
        // Each file is parsed over the same config, so a key in the second file replaces the first
        // file's value; problems from both files accumulate in file order.
        ParseConfigText(std::string(std::istreambuf_iterator<char>(in), {}), config, problems, file);
    }
    return config;
}

MessengerConfig LoadConfig(std::vector<std::string>* errors)
{
    std::vector<ConfigProblem> problems;
    MessengerConfig config = LoadConfig(&problems);
    if (errors)
        for (const auto& p : problems)
            errors->push_back(ConfigProblemText(p));
    return config;
}

} // namespace msg
