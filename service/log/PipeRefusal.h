#pragma once
// The log line that tells why the service did not connect to the client's
// pipe: whoever serves it there is not to be trusted with the service's link.

#include "platform/peer/PeerCheck.h"

#include <string>

namespace svc {

// "Open <link> pipe refused: ..." with the folder, or the user serving the
// pipe, and its line end. `link` is "reporting" or "control".
std::string PipeRefusalLine(const std::string& link, const platform::PeerTrust& trust);

} // namespace svc
