#pragma once
// The service's account for the send request; the document itself is the
// one both programs write (core/send/SendDocument.h).

#include <string>

namespace svc {

struct GatewayAccount {
    std::string userName;
    std::string password;
    std::string appId;
};

} // namespace svc
