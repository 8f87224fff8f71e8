/*
 * Turns the search box's text into a LIKE clause added to a folder statement. The text is cut at
 * its first NUL and split at blanks into words. Each word is made a pattern by the mode, quoted as
 * an SQL literal, and the words are joined by OR.
 */
#include "core/query/SearchFilter.h"

#include "core/query/SqlQuote.h"

#include <vector>

namespace msg {

namespace {

std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c != ' ') {
            word.push_back(c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    // Only a text of blanks gets here, since an empty text returns earlier; "   " is then searched
    // as itself.
    if (words.empty())
        words.push_back(text);
    return words;
}

std::string Pattern(int mode, const std::string& word)
{
    switch (mode) {
    case SEARCH_BEGINS: return word + "%";
    case SEARCH_ENDS: return "%" + word;
    default: return "%" + word + "%";
    }
}

} // namespace

std::string SearchText(std::string_view typed)
{
    return std::string(typed.substr(0, typed.find('\0')));
}

void AppendSearchClause(std::string& statement, const std::string& column, int mode, const std::string& typed)
{
    const std::string text = SearchText(typed);
    if (column.empty() || text.empty())
        return;
    const auto where = statement.find(" WHERE ");
    // Example: column NAME, mode SEARCH_BEGINS and "ab cd", with no WHERE yet, append " WHERE
    // (NAME LIKE 'ab%'  OR NAME LIKE 'cd%' )".
    statement += where != std::string::npos && where > 0 ? " AND " : " WHERE ";
    statement += "(";
    bool first = true;
    for (const std::string& word : SplitWords(text)) {
        if (!first)
            statement += " OR ";
        first = false;
        statement += column + " LIKE " + QuoteSqlText(Pattern(mode, word)) + " ";
    }
    statement += ")";
}

} // namespace msg
