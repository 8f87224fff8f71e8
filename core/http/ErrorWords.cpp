#include "core/http/ErrorWords.h"

#include <netdb.h>

#include <cstring>

namespace msg {
namespace {

// strerror_r comes in two forms; either way the words end up in a text that
// no other thread writes to (strerror's own buffer would be shared).
[[maybe_unused]] const char* WordsOf(const char* result, const char*) { return result; }
[[maybe_unused]] const char* WordsOf(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }

std::string WithNumber(const char* words, int number)
{
    std::string text = words && *words ? words : "Unknown error";
    return text + " (error " + std::to_string(number) + ")";
}

} // namespace

std::string SystemErrorWords(int error)
{
    char buffer[256] = {};
    return WithNumber(WordsOf(::strerror_r(error, buffer, sizeof buffer), buffer), error);
}

std::string ResolverErrorWords(int code, int systemError)
{
    if (code == EAI_SYSTEM && systemError != 0)
        return SystemErrorWords(systemError);
    return WithNumber(::gai_strerror(code), code);
}

} // namespace msg
