/*
 * Owns the getaddrinfo result list and frees it on destruction or move-assignment; a move leaves
 * the source empty. Resolve replaces the list and keeps the resolver's code, and errno for
 * EAI_SYSTEM, for ErrorWords.
 */
#include "core/http/AddressList.h"

#include "core/http/ErrorWords.h"

#include <cerrno>
#include <utility>

namespace msg {

CAddressList::~CAddressList()
{
    if (head_)
        ::freeaddrinfo(head_);
}

CAddressList::CAddressList(CAddressList&& other) noexcept
    : head_(std::exchange(other.head_, nullptr)), error_(other.error_), systemError_(other.systemError_)
{
}

CAddressList& CAddressList::operator=(CAddressList&& other) noexcept
{
    if (this != &other) {
        if (head_)
            ::freeaddrinfo(head_);
        head_ = std::exchange(other.head_, nullptr);
        error_ = other.error_;
        systemError_ = other.systemError_;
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
    // errno is cleared so that an EAI_SYSTEM result reports the errno of this call only.
    errno = 0;
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    systemError_ = rc == EAI_SYSTEM ? errno : 0;
    if (rc != 0) {
        if (found)
            ::freeaddrinfo(found);
        return error_ = rc;
    }
    head_ = found;
    // A successful call that yields no entries counts as EAI_NONAME.
    return error_ = head_ ? 0 : EAI_NONAME;
}

std::string CAddressList::ErrorWords() const
{
    return ResolverErrorWords(error_, systemError_);
}

} // namespace msg
