#pragma once
// A peer that never answers: a socket on 127.0.0.1 (port chosen by the OS)
// that listens and never accepts. The kernel completes each connection and
// takes the request's bytes into its queue, so a client gets as far as
// waiting for the reply and then meets its idle time-out.

#include <cstdint>

namespace testsupport {

class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

} // namespace testsupport
