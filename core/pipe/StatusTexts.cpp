/*
 * Maps a line from the reporting connection to a window message. It scans a fixed table of status
 * texts in order and returns the message of the first text the line contains, or 0 when it
 * contains none.
 */
#include "core/pipe/StatusTexts.h"

#include "core/pipe/PipeProtocol.h"

namespace msg {
namespace {

struct StatusText {
    std::string_view text;
    unsigned message;
};

// Order matters: the first text found wins.
constexpr StatusText kStatusTexts[] = {
    {"Service Started\r\n", WM_SERVICE_STARTED},
    {"Service Stopped\r\n", WM_SERVICE_STOPPED},
    {"Controlling On\r\n", WM_CONTROLLING_ON},
    {"Controlling Off\r\n", WM_CONTROLLING_OFF},
    {"Reporting On\r\n", WM_REPORTING_ON},
    {"Reporting Off\r\n", WM_REPORTING_OFF},
    {"Sender On\r\n", WM_SENDER_ON},
    {"Sender Off\r\n", WM_SENDER_OFF},
    {"Sync On\r\n", WM_SYNC_ON},
    {"Sync Off\r\n", WM_SYNC_OFF},
    {"CMD_SEND_REFRESH\r\n", WM_SEND_REFRESH},
    {"CMD_SYNC_REFRESH\r\n", WM_SYNC_REFRESH},
    {"ODBC Connected\r\n", WM_ODBC_CONNECTED},
    {"ODBC Disconnected\r\n", WM_ODBC_DISCONNECTED},
    {"SQL OK\r\n", WM_SQL_OK},
    {"SQL ERROR\r\n", WM_SQL_ERROR},
    {"ODBC ERROR\r\n", WM_ODBC_ERROR},
};

} // namespace

unsigned StatusTextMessage(std::string_view line)
{
    // The match is a substring search, not equality, so "x Service Started\r\n" still matches.
    // Each text includes its "\r\n", so a line without that line end matches nothing.
    for (const auto& status : kStatusTexts)
        if (line.find(status.text) != std::string_view::npos)
            return status.message;
    return 0;
}

} // namespace msg
