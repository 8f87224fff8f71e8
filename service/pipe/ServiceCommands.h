#pragma once
// The text commands the client sends on the control connection: one command
// per message, its name, a blank and the argument.

#include <string>

namespace svc {

// The pipe both connections open; pipe names ignore case, so this is the
// pipe the client serves as "\\.\PIPE\QUELVIX\qx-service".
inline constexpr const char* kServicePipeName = "\\\\.\\PIPE\\QUELVIX\\QX-SERVICE";

enum ServiceCommand : int {
    CMD_UNKNOWN = 0,
    CMD_SET_DSN = 1,
    CMD_SET_APPID = 2,
    CMD_SET_SQL = 3,
    CMD_SET_MSG_DB = 4,
    CMD_SET_SEND_OFFSET = 5,
    CMD_SET_SYNC_INTERVAL = 6,
    CMD_SET_SEND_INTERVAL = 7,
    CMD_SET_USERNAME = 8,
    CMD_SET_PASSWORD = 9,
    CMD_SET_SEND_ONCE = 10,
    CMD_START_SEND_THREAD = 11,
    CMD_STOP_SEND_THREAD = 12,
    CMD_START_SYNC_THREAD = 13,
    CMD_STOP_SYNC_THREAD = 14,
    CMD_START_REPORTING = 15,
    CMD_STOP_REPORTING = 16,
    CMD_START_CONTROLLING = 17,
    CMD_STOP_CONTROLLING = 18,
    CMD_START_ODBC = 19,
    CMD_STOP_ODBC = 20,
};

struct CommandText {
    std::string name;      // before the first blank, or the whole text
    std::string argument;  // everything after the first blank, later blanks kept
};

CommandText SplitCommand(const std::string& text);

// The command carries a secret (the password of CMD_SET_PASSWORD): nothing
// that tells of it, its length neither, is logged.
bool CarriesSecret(const std::string& text);

// What may be shown of a received command: the password of CMD_SET_PASSWORD
// is replaced by a mask, everything else stands as it came.
std::string MaskCommandForLog(const std::string& text);

inline constexpr const char* kSecretMask = "********";

} // namespace svc
