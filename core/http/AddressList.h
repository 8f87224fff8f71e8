#pragma once
// The addresses a host name resolves to, freed when the list goes out of scope.

#include <netdb.h>

#include <cstdint>
#include <string>

namespace msg {

class CAddressList {
public:
    CAddressList() = default;
    ~CAddressList();
    CAddressList(CAddressList&& other) noexcept;
    CAddressList& operator=(CAddressList&& other) noexcept;
    CAddressList(const CAddressList&) = delete;
    CAddressList& operator=(const CAddressList&) = delete;

    // Resolves host (a name or dotted text) for TCP on port; `family` AF_INET
    // or AF_UNSPEC. 0, or the getaddrinfo error code (the list is then empty).
    int Resolve(const std::string& host, uint16_t port, int family);

    const addrinfo* First() const { return head_; }
    bool Empty() const { return head_ == nullptr; }

private:
    addrinfo* head_ = nullptr;
};

} // namespace msg
