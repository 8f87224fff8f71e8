#pragma once
// Texts from outside (a search box, a file) put into a statement as an SQL
// string literal, quoted the way SQLite itself quotes (%Q).

#include <string>
#include <string_view>

namespace msg {

// 'text' with every single quote doubled; a NUL ends the text.
std::string QuoteSqlText(std::string_view text);

} // namespace msg
