/*
 * Keeps a worker's connection in step with the controller's source at each Follow.
 */
#include "service/data/WorkerOdbc.h"

namespace svc {

bool CWorkerOdbc::Follow()
{
    const COdbcSource::State state = source_.Current();
    if (!state.connected) {
        connection_.Disconnect();
    } else if (!followed_ || state.generation != generation_ || !connection_.IsConnected()) {
        connection_.SetTimeouts(source_.Timeouts());
        connection_.Connect(state.dsn);
    }
    generation_ = state.generation;
    followed_ = true;
    return connection_.IsConnected();
}

} // namespace svc
