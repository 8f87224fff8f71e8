#pragma once
// A connection to the customer's ODBC data source. The controller and each
// worker keep one of their own.
//
// The driver's connect and a statement's execution may wait long on the
// source (a file another program holds locked, a server that does not
// answer): they run through RunOdbcCall, so the thread that asked can leave
// at its stop event or when the time-out has run out. The handles are shared
// with such a call, which lets them go when the driver returns.

#include "platform/pipe/PipeEvent.h"

#include <sql.h>

#include <memory>
#include <string>

namespace svc {

// How long a connect and a statement may take, in seconds; handed to the
// driver, and the longest the service waits for it.
struct OdbcTimeouts {
    int loginSeconds = 15;
    int querySeconds = 120;
};

// An ODBC environment, kept by its connection object for all its connects
// (as the driver manager expects) and by every connection made in it.
struct OdbcEnvironment {
    OdbcEnvironment();
    ~OdbcEnvironment();
    OdbcEnvironment(const OdbcEnvironment&) = delete;
    OdbcEnvironment& operator=(const OdbcEnvironment&) = delete;

    SQLHENV env = SQL_NULL_HENV;
};

// The handles of one connection; the last owner disconnects and frees them.
struct OdbcHandles {
    explicit OdbcHandles(std::shared_ptr<OdbcEnvironment> environment);
    ~OdbcHandles();
    OdbcHandles(const OdbcHandles&) = delete;
    OdbcHandles& operator=(const OdbcHandles&) = delete;

    std::shared_ptr<OdbcEnvironment> environment;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;   // written by the call that connects, read after it
};

class COdbcConnection {
public:
    // A connection of its own environment, or of one shared with others.
    explicit COdbcConnection(std::shared_ptr<OdbcEnvironment> environment = std::make_shared<OdbcEnvironment>())
        : environment_(std::move(environment))
    {
    }
    COdbcConnection(const COdbcConnection&) = delete;
    COdbcConnection& operator=(const COdbcConnection&) = delete;

    // The stop event that ends a wait on the driver (the connect and the
    // statements run on this connection); null: none.
    void SetStopEvent(const platform::PipeEvent* stop) { stop_ = stop; }
    const platform::PipeEvent* StopEvent() const { return stop_; }
    void SetTimeouts(const OdbcTimeouts& timeouts) { timeouts_ = timeouts; }
    const OdbcTimeouts& Timeouts() const { return timeouts_; }

    // Connects afresh (an empty user or password is left to the data source's
    // own stored credentials).
    bool Connect(const std::u16string& dsn, const std::u16string& user = {},
                 const std::u16string& password = {});
    void Disconnect();
    bool IsConnected() const { return handles_ && handles_->connected; }
    // Why the last connect failed: the driver's words, or that the wait for
    // it was ended (a stop, the time-out).
    std::string GetLastErrorText() const { return lastError_; }

    std::shared_ptr<OdbcHandles> Handles() const { return handles_; }
    SQLHDBC Handle() const { return handles_ ? handles_->dbc : SQL_NULL_HDBC; }

private:
    std::shared_ptr<OdbcEnvironment> environment_;
    std::shared_ptr<OdbcHandles> handles_;
    const platform::PipeEvent* stop_ = nullptr;
    OdbcTimeouts timeouts_;
    std::string lastError_;
};

// The message of diagnostic record 1 of a handle, as UTF-8 (empty when none).
std::string OdbcDiagnosticText(SQLSMALLINT handleType, SQLHANDLE handle);

// What a wait for the driver that was ended says instead of the driver.
std::string OdbcStoppedText();
std::string OdbcTimedOutText(int seconds);

} // namespace svc
