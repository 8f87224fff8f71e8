#pragma once
// A manual-reset event on an eventfd: once set it stays set until Reset, so
// every wait that watches it wakes, in any thread. Stopping a pipe thread is
// done this way; no thread is ever killed.

namespace platform {

class PipeEvent {
public:
    PipeEvent();
    ~PipeEvent();
    PipeEvent(const PipeEvent&) = delete;
    PipeEvent& operator=(const PipeEvent&) = delete;

    // False when the descriptor could not be made; Error() tells why.
    bool Valid() const { return fd_ >= 0; }
    int Error() const { return error_; }

    void Set();
    void Reset();
    bool IsSet() const;

    // For poll: readable while set.
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

} // namespace platform
