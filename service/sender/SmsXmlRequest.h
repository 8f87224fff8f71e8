#pragma once
// The send request of one batch: an HTTP POST whose body is one field XML="..."
// holding the SMS document (authentication, then one message element per
// group of recipients sharing sender, text, batch label and coding).

#include "service/data/SqliteDb.h"

#include <string>

namespace svc {

struct GatewayAccount {
    std::string userName;
    std::string password;
    std::string appId;
};

// The text that stands in for the password wherever a request is shown.
inline constexpr const char* kPasswordMask = "********";

// "XML=\"<SMS><authentication>...<applicationhash>...</applicationhash>".
std::string SmsXmlPrefix(const GatewayAccount& account, const std::string& appHash);
// One message element of a group row: sender, recipients (gsm elements as the
// batch selection built them), text, batch label (not used), coding.
std::string SmsXmlMessage(const Row& group);
// "</SMS>\"".
std::string SmsXmlSuffix();

// 0 for coding 1 (GSM 7-bit), 8 for anything else.
int DataCoding(const std::string& coding);

// The whole HTTP text: request line, head naming gatewayHost, then the body.
std::string BuildPostText(const std::string& gatewayHost, const std::string& body);

// A copy of a request text in which the account's password element is masked.
std::string MaskPassword(const std::string& text, const GatewayAccount& account);

} // namespace svc
