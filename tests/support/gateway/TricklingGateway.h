#pragma once
// A gateway that answers very slowly: on 127.0.0.1 (port chosen by the OS) it
// takes each request and then writes its reply one byte at a time, a pause
// between bytes, so the connection is never silent for long and the reply
// never ends in reasonable time. The reply it writes: a head announcing a
// body of a megabyte.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace testsupport {

class TricklingGateway {
public:
    explicit TricklingGateway(std::chrono::milliseconds pause = std::chrono::seconds(1));
    ~TricklingGateway();
    TricklingGateway(const TricklingGateway&) = delete;
    TricklingGateway& operator=(const TricklingGateway&) = delete;

    uint16_t Port() const { return port_; }
    // Requests taken so far.
    int Requests() const { return requests_; }

private:
    void Serve();
    void Trickle(int connection);

    int fd_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::chrono::milliseconds pause_;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace testsupport
