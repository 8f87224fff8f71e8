#pragma once
// When the gateway's reply has fully arrived without waiting for the gateway
// to close the connection: at its Content-Length, or at the last chunk of a
// chunked body. A reply that states neither ends with the connection.

#include <string>

namespace svc {

bool HttpReplyComplete(const std::string& reply);

} // namespace svc
