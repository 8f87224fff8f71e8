#include "core/http/AddressList.h"

#include <utility>

namespace msg {

CAddressList::~CAddressList()
{
    if (head_)
        ::freeaddrinfo(head_);
}

CAddressList::CAddressList(CAddressList&& other) noexcept : head_(std::exchange(other.head_, nullptr)) {}

CAddressList& CAddressList::operator=(CAddressList&& other) noexcept
{
    if (this != &other) {
        if (head_)
            ::freeaddrinfo(head_);
        head_ = std::exchange(other.head_, nullptr);
    }
    return *this;
}

int CAddressList::Resolve(const std::string& host, uint16_t port, int family)
{
    *this = CAddressList();
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const std::string service = std::to_string(port);
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        if (found)
            ::freeaddrinfo(found);
        return rc;
    }
    head_ = found;
    return head_ ? 0 : EAI_NONAME;
}

} // namespace msg
