#include "core/gateway/Login.h"

#include "core/db/MessageDb.h"
#include "core/settings/AppSettings.h"
#include "core/text/TextRules.h"
#include "platform/text/Utf.h"

namespace msg {

CLogin::CLogin(CTcpIpClient& client, const CMessageDb& db) : client_(client), db_(db) {}

void CLogin::Cancel()
{
    cancelled_ = true;
    client_.Cancel();
}

bool CLogin::CanRemember(const std::string& userName, const std::string& password)
{
    return userName.size() < sizeof(AppSettings::userName) && password.size() <= kMaxRememberedPassword &&
           userName.find('\0') == std::string::npos && password.find('\0') == std::string::npos;
}

LoginResult CLogin::Finish(LoginOutcome outcome)
{
    // Half a login (or one the user gave up) must not leave the client
    // counting as logged in.
    if (outcome == LoginOutcome::Refused || outcome == LoginOutcome::Cancelled)
        client_.ClearAccount();
    return LoginResult{outcome, RememberOutcome::NotAsked};
}

LoginResult CLogin::Run(const LoginRequest& request, const TargetPtr& window)
{
    if (cancelled_)
        return Finish(LoginOutcome::Cancelled);
    client_.SetAccount(request.userName, request.password);
    const bool creditRead = client_.RequestCredits(window) == 1;
    if (cancelled_)
        return Finish(LoginOutcome::Cancelled);
    if (!creditRead)
        return Finish(LoginOutcome::Refused);

    client_.ClearSenderNames();
    bool sendersRead = false;
    if (const auto store = db_.OpenForWorker()) {
        sendersRead = client_.RequestSenders(window, *store) == 1;
        if (sendersRead && !cancelled_) {
            std::string appId, storedUser;
            if (store->ReadOptions(appId, storedUser) != 1) {
                appId = MakeClientAppId();
                store->StoreOptions(appId, request.userName);
                client_.SetClientAppId(appId);
            }
        }
    } else {
        client_.ReportStatusKey(window, u"APP_ERR_DBOPEN", {}, platform::Utf8ToUtf16(db_.Path()));
    }
    // The composer always offers a free alphanumeric sender, read or not.
    client_.AppendSenderName(request.freeSender);
    if (cancelled_)
        return Finish(LoginOutcome::Cancelled);
    if (!sendersRead)
        return Finish(LoginOutcome::SendersFailed);

    LoginResult result{LoginOutcome::LoggedIn, RememberOutcome::NotAsked};
    if (request.remember)
        result.remember = Remember(request);
    return result;
}

RememberOutcome CLogin::Remember(const LoginRequest& request) const
{
    // A text too long for its field is not remembered at all: a cut name or
    // password would only fail the next automatic login.
    if (!CanRemember(request.userName, request.password))
        return RememberOutcome::TooLong;
    AppSettings record;
    ReadAppSettings(record);
    if (!SetSettingsText(record.userName, request.userName) ||
        !SetSettingsText(record.password, request.password) || !WriteAppSettings(record))
        return RememberOutcome::NotWritten;
    return RememberOutcome::Remembered;
}

} // namespace msg
