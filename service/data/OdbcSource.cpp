#include "service/data/OdbcSource.h"

namespace svc {

COdbcSource::ConnectOutcome COdbcSource::TryConnect(const std::u16string& dsn)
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
    // A connect cut short says so; lastError_ is left to the connect that
    // stands, whose reason it is.
    if (stopping_.IsSet())
        return {ConnectEnd::Stopped, {}};
    if (ticket != connects_)
        return {ConnectEnd::Superseded, {}};   // a newer connect or a disconnect came meanwhile
    lastError_ = connection->GetLastErrorText();
    replaced = std::move(connection_);
    if (connected)
        connection_ = std::move(connection);
    state_.connected = connected;
    state_.dsn = dsn;
    ++state_.generation;
    return {connected ? ConnectEnd::Connected : ConnectEnd::Failed, connected ? std::string() : lastError_};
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
