/*
 * Holds one descriptor as its sole owner: movable but not copyable, a moved-from object holds -1,
 * and replacing or destroying it closes what it held.
 */
#pragma once
// A socket descriptor, closed when it goes out of scope.

#include <utility>

namespace msg {

class CSocket {
public:
    CSocket() = default;
    explicit CSocket(int fd) : fd_(fd) {}
    ~CSocket() { Reset(); }
    CSocket(CSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    CSocket& operator=(CSocket&& other) noexcept
    {
        // A self-move leaves the descriptor as it was; otherwise the current one is closed first.
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    int Fd() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

} // namespace msg
