#include "service/data/OdbcSource.h"

namespace svc {

bool COdbcSource::Connect(const std::u16string& dsn)
{
    auto connection = std::make_unique<COdbcConnection>(environment_);
    unsigned ticket = 0;
    {
        std::lock_guard lock(mutex_);
        ticket = ++connects_;
        connection->SetTimeouts(timeouts_);
    }
    connection->SetStopEvent(&stopping_);
    const bool connected = connection->Connect(dsn);
    std::unique_ptr<COdbcConnection> replaced;   // let go of outside the lock
    std::lock_guard lock(mutex_);
    if (ticket != connects_ || stopping_.IsSet())
        return false;   // a newer connect, a disconnect or the stop came meanwhile
    lastError_ = connection->GetLastErrorText();
    replaced = std::move(connection_);
    if (connected)
        connection_ = std::move(connection);
    state_.connected = connected;
    state_.dsn = dsn;
    ++state_.generation;
    return connected;
}

void COdbcSource::Disconnect()
{
    std::unique_ptr<COdbcConnection> dropped;
    std::lock_guard lock(mutex_);
    ++connects_;   // a connect still running is not kept
    dropped = std::move(connection_);
    if (state_.connected)
        ++state_.generation;
    state_.connected = false;
}

bool COdbcSource::IsConnected() const
{
    std::lock_guard lock(mutex_);
    return state_.connected;
}

std::string COdbcSource::GetLastErrorText() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

COdbcSource::State COdbcSource::Current() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void COdbcSource::SetTimeouts(const OdbcTimeouts& timeouts)
{
    std::lock_guard lock(mutex_);
    timeouts_ = timeouts;
}

OdbcTimeouts COdbcSource::Timeouts() const
{
    std::lock_guard lock(mutex_);
    return timeouts_;
}

} // namespace svc
