#pragma once
// What a failed network call says to people: the system's own words for the
// failure followed by its number, "Connection refused (error 111)". Both
// programs show network failures through these, the client in its status
// texts and the service in its log, so that a user or an administrator reads
// the cause rather than a bare number.
//
// The words are the C library's (strerror, gai_strerror), in the language of
// the process's message locale; the number lets a text be looked up whatever
// that language is.

#include <string>

namespace msg {

// The words of an errno value: "Connection refused (error 111)".
std::string SystemErrorWords(int error);

// The resolver's words for a getaddrinfo code: "Name or service not known
// (error -2)". EAI_SYSTEM means the failure is in errno, whose words and
// number (systemError) are given instead.
std::string ResolverErrorWords(int code, int systemError = 0);

} // namespace msg
