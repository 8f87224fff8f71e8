#pragma once
// Readers of the replies to the two account requests: the credit (JSON) and
// the registered sender names (CSV). A reply whose status is not 2xx is a
// failure and leaves the outputs alone.

#include <string>
#include <vector>

namespace msg {

struct GatewayReply;

// Reads the amount and currency after the member "value" of the credit reply.
// When the marker is found, `credits` becomes the amount with two decimals
// (locale-independent), a blank and the currency ("Credit(s)" for "?"; at most
// 15 bytes of it). True when a currency was read.
bool ParseCredits(const GatewayReply& reply, std::u16string& credits);

// Appends the first field of every non-empty body line (up to the first ';')
// to `names`, skipping the line "-7". False when the reply has no body.
bool ParseSenders(std::vector<std::string>& names, const GatewayReply& reply);

// The status of a reply is 2xx.
bool IsSuccessStatus(int status);

// The gateway read the login and refused the account (or answered without a
// credit): 2xx, 401 or 403. Any other answer came from something else than
// an account check, a proxy that cannot reach the gateway say.
bool IsAccountRefusal(int status);

} // namespace msg
