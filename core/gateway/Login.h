#pragma once
// The login: the credit request checks the account, the sender-name request
// loads the registered senders, the first successful login makes the
// installation's client application id and stores it with the user name, and
// a login the user asked to remember goes into the settings record.
//
// Run() blocks for the two exchanges, so windows call it on a worker thread;
// Cancel() from any other thread ends the running exchange at once and leaves
// the client logged out. Status texts go to the window given to Run().

#include "core/gateway/TcpIpClient.h"

#include <atomic>
#include <string>

namespace msg {

class CMessageDb;

struct LoginRequest {
    std::string userName;     // UTF-8
    std::string password;     // UTF-8
    bool remember = false;    // keep both in the settings record after a good login
    std::string freeSender;   // appended to the sender list (the language value of Alphanumeric)
};

enum class LoginOutcome {
    LoggedIn,        // credit and sender names read
    Refused,         // the credit was not read: wrong account or no connection; logged out
    SendersFailed,   // credit read, sender names not: the account stays set
    Cancelled,       // Cancel() ended it; logged out
};

// Why a login that was to be remembered was not.
enum class RememberOutcome {
    NotAsked,
    Remembered,
    TooLong,          // the user name or password does not fit its field
    NotWritten,       // the settings record could not be written
};

struct LoginResult {
    LoginOutcome outcome = LoginOutcome::Refused;
    RememberOutcome remember = RememberOutcome::NotAsked;
};

class CLogin {
public:
    // The store is only read for its file: the login writes through a
    // connection of its own, since it runs on a worker thread.
    CLogin(CTcpIpClient& client, const CMessageDb& db);

    LoginResult Run(const LoginRequest& request, const TargetPtr& window);
    // Any thread. The login ends before its next step; a running exchange
    // ends at once.
    void Cancel();
    bool Cancelled() const { return cancelled_; }

    // Whether the texts fit the settings record's remembered-login fields.
    static bool CanRemember(const std::string& userName, const std::string& password);

private:
    LoginResult Finish(LoginOutcome outcome);
    RememberOutcome Remember(const LoginRequest& request) const;

    CTcpIpClient& client_;
    const CMessageDb& db_;
    std::atomic<bool> cancelled_{false};
};

} // namespace msg
