/*
 * Builds the log line for a refused pipe, naming the other user when the peer belongs to one, else
 * the folder that is not private.
 */
#include "service/log/PipeRefusal.h"

namespace svc {

std::string PipeRefusalLine(const std::string& link, const platform::PeerTrust& trust)
{
    const std::string head = "Open " + link + " pipe refused: ";
    if (trust.foreignPeer) {
        return head + "the pipe in " + trust.foreignFolder.string() + " is served by user "
            + std::to_string(trust.peer.uid) + ", not by this user.\r\n";
    }
    return head + "the folder " + trust.foreignFolder.string() + " is not a private folder of this user.\r\n";
}

} // namespace svc
