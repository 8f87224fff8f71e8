#pragma once
// The controller's link to the customer's data source: its own connection,
// made and dropped by the client's commands (CMD_SET_DSN, CMD_START_ODBC,
// CMD_STOP_ODBC), and what the workers follow with connections of their own
// (CWorkerOdbc). No handle of it ever reaches a worker, so a reconnect never
// frees a connection under a running statement.

#include "platform/pipe/PipeEvent.h"
#include "service/data/OdbcConnection.h"

#include <memory>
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

    // How one connect ended, with its own reason (never another connect's).
    enum class ConnectEnd { Connected, Failed, Stopped, Superseded };
    struct ConnectOutcome {
        ConnectEnd end = ConnectEnd::Failed;
        std::string reason;   // the driver's words when Failed
    };

    // Connects afresh to `dsn`. The driver is waited for without the lock,
    // so the service's stop and the workers never wait on a connect; the
    // newest of two connects at once is the one kept.
    ConnectOutcome TryConnect(const std::u16string& dsn);
    bool Connect(const std::u16string& dsn) { return TryConnect(dsn).end == ConnectEnd::Connected; }
    void Disconnect();
    bool IsConnected() const;
    // Why the last connect failed, in the driver's words.
    std::string GetLastErrorText() const;
    State Current() const;

    // Set before any connect: what every connection to the source is given.
    void SetTimeouts(const OdbcTimeouts& timeouts);
    OdbcTimeouts Timeouts() const;
    // The service stops: a connect still waiting on the driver is left.
    void BeginStop() { stopping_.Set(); }

private:
    mutable std::mutex mutex_;
    // One environment for every connect, as the driver manager expects.
    const std::shared_ptr<OdbcEnvironment> environment_ = std::make_shared<OdbcEnvironment>();
    std::unique_ptr<COdbcConnection> connection_;
    std::string lastError_;
    OdbcTimeouts timeouts_;
    State state_;
    unsigned connects_ = 0;   // connects begun, so an older one does not win
    platform::PipeEvent stopping_;
};

} // namespace svc
