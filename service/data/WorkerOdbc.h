#pragma once
// A worker's own connection to the customer's data source: it connects to the
// source the controller is connected to, and between cycles follows the
// controller's reconnects and disconnects. Only its worker's thread uses it.

#include "service/data/OdbcConnection.h"
#include "service/data/OdbcSource.h"

namespace svc {

class CWorkerOdbc {
public:
    // `stop` is the worker's stop event: it ends any wait on the driver.
    CWorkerOdbc(const COdbcSource& source, const platform::PipeEvent& stop) : source_(source)
    {
        connection_.SetStopEvent(&stop);
    }

    // Connected as the controller is now: connects again after the
    // controller reconnected, lets go after it disconnected. True when the
    // worker has a connection.
    bool Follow();
    COdbcConnection& Connection() { return connection_; }

private:
    const COdbcSource& source_;
    COdbcConnection connection_;
    unsigned generation_ = 0;
    bool followed_ = false;
};

} // namespace svc
