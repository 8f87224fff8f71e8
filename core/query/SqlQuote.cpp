/*
 * Quotes through %Q, which reads a C string, so the copy ends at the first NUL; a null result
 * means no memory.
 */
#include "core/query/SqlQuote.h"

#include <sqlite3.h>

#include <memory>

namespace msg {

std::string QuoteSqlText(std::string_view text)
{
    const std::string copy(text.substr(0, text.find('\0')));
    std::unique_ptr<char, decltype(&sqlite3_free)> quoted(sqlite3_mprintf("%Q", copy.c_str()), &sqlite3_free);
    if (!quoted)
        throw std::bad_alloc();
    return quoted.get();
}

} // namespace msg
