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
    // The resolver's words for the last failed Resolve, with its number.
    std::string ErrorWords() const;

    const addrinfo* First() const { return head_; }
    bool Empty() const { return head_ == nullptr; }

private:
    addrinfo* head_ = nullptr;
    int error_ = 0;
    int systemError_ = 0;   // errno, when error_ is EAI_SYSTEM
};

} // namespace msg
