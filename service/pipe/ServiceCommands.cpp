/*
 * Splits control commands at their first blank and keeps the password of CMD_SET_PASSWORD out of
 * log lines.
 */
#include "service/pipe/ServiceCommands.h"

#include <strings.h>

namespace svc {

CommandText SplitCommand(const std::string& text)
{
    const auto blank = text.find(' ');
    // For example, "CMD_STOP_ODBC" gives that name and an empty argument.
    if (blank == std::string::npos)
        return {text, {}};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

bool CarriesSecret(const std::string& text)
{
    const CommandText command = SplitCommand(text);
    // Any letter case: a mistyped command still carries the password.
    return ::strcasecmp(command.name.c_str(), "CMD_SET_PASSWORD") == 0 && !command.argument.empty();
}

std::string MaskCommandForLog(const std::string& text)
{
    if (!CarriesSecret(text))
        return text;
    // For example, "CMD_SET_PASSWORD a b" becomes "CMD_SET_PASSWORD ********".
    return SplitCommand(text).name + " " + kSecretMask;
}

} // namespace svc
