#pragma once
// The service link between the client and qx-service: one message per text,
// each a narrow text sent with its NUL, at most 1024 bytes with the NUL. The
// first message of a connection names its role. The client serves the pipe
// and turns the service's status lines into these window messages.

#include "core/target/MessageTarget.h"

#include <cstddef>

namespace msg {

constexpr std::size_t kPipeMessageMax = 1024;

constexpr const char* kPipeStartReporting = "CMD_START_REPORTING";
constexpr const char* kPipeStartControlling = "CMD_START_CONTROLLING";

constexpr unsigned WM_PIPE_LOG = kWmUser + 2;            // 1026
constexpr unsigned WM_SERVICE_STARTED = kWmUser + 3;     // 1027
constexpr unsigned WM_SERVICE_STOPPED = kWmUser + 4;     // 1028
constexpr unsigned WM_REPORTING_ON = kWmUser + 5;        // 1029
constexpr unsigned WM_REPORTING_OFF = kWmUser + 6;       // 1030
constexpr unsigned WM_CONTROLLING_ON = kWmUser + 7;      // 1031
constexpr unsigned WM_CONTROLLING_OFF = kWmUser + 8;     // 1032
constexpr unsigned WM_SENDER_ON = kWmUser + 9;           // 1033
constexpr unsigned WM_SENDER_OFF = kWmUser + 10;         // 1034
constexpr unsigned WM_SYNC_ON = kWmUser + 11;            // 1035
constexpr unsigned WM_SYNC_OFF = kWmUser + 12;           // 1036
constexpr unsigned WM_ODBC_CONNECTED = kWmUser + 13;     // 1037
constexpr unsigned WM_ODBC_DISCONNECTED = kWmUser + 14;  // 1038
constexpr unsigned WM_SYNC_REFRESH = kWmUser + 21;       // 1045
constexpr unsigned WM_SEND_REFRESH = kWmUser + 22;       // 1046
constexpr unsigned WM_SQL_ERROR = kWmUser + 23;          // 1047
constexpr unsigned WM_ODBC_ERROR = kWmUser + 24;         // 1048
constexpr unsigned WM_SQL_OK = kWmUser + 25;             // 1049

} // namespace msg
