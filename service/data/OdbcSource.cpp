#include "service/data/OdbcSource.h"

namespace svc {

bool COdbcSource::Connect(const std::u16string& dsn)
{
    std::lock_guard lock(mutex_);
    const bool connected = connection_.Connect(dsn);
    state_.connected = connected;
    state_.dsn = dsn;
    ++state_.generation;
    return connected;
}

void COdbcSource::Disconnect()
{
    std::lock_guard lock(mutex_);
    connection_.Disconnect();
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
    return connection_.GetLastErrorText();
}

COdbcSource::State COdbcSource::Current() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

} // namespace svc
