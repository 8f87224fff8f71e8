#pragma once
// The controller's link to the customer's data source: its own connection,
// made and dropped by the client's commands (CMD_SET_DSN, CMD_START_ODBC,
// CMD_STOP_ODBC), and what the workers follow with connections of their own
// (CWorkerOdbc). No handle of it ever reaches a worker, so a reconnect never
// frees a connection under a running statement.

#include "service/data/OdbcConnection.h"

#include <mutex>
#include <string>

namespace svc {

class COdbcSource {
public:
    // What the workers follow: the data source the controller is connected
    // to; `generation` changes with every connect and disconnect.
    struct State {
        bool connected = false;
        std::u16string dsn;
        unsigned generation = 0;
    };

    // Connects afresh to `dsn`; the controller thread and the service's stop
    // may call these at once, one runs after the other.
    bool Connect(const std::u16string& dsn);
    void Disconnect();
    bool IsConnected() const;
    // Why the last connect failed, in the driver's words.
    std::string GetLastErrorText() const;
    State Current() const;

private:
    mutable std::mutex mutex_;
    COdbcConnection connection_;
    State state_;
};

} // namespace svc
