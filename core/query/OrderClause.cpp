/*
 * Rewrites an ORDER BY clause so each key becomes an expression with a leading unary plus, which
 * in SQLite keeps the term from being served by an index. A key given as a select-list position
 * cannot simply take a "+", since "+2" would sort by the constant 2, so SelectListItem looks up
 * the expression at that position in the statement's select list. The parsing helpers split and
 * search only at the top level, skipping quoted names, strings and parenthesised parts, so commas
 * and words inside function calls or quotes are not taken as separators.
 */
#include "core/query/OrderClause.h"

#include <cctype>
#include <vector>

namespace msg {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view TrimLeft(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view Trim(std::string_view text)
{
    text = TrimLeft(text);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameWord(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // word must already be upper case: only the text's characters are converted.
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    }
    return true;
}

// Calls visit(i) for each character of `text` outside quotes and
// parentheses, until it returns false.
template <typename Visit>
void ForEachTopLevel(std::string_view text, Visit visit)
{
    // quote holds the closing character of the quoted part being skipped: the same quote for a
    // backtick, double or single quote, and ']' for a bracketed name.
    char quote = 0;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            quote = c == quote ? 0 : quote;   // a doubled quote closes and opens again
        } else if (c == '`' || c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            quote = ']';
        } else if (c == '(' || c == ')') {
            // Parentheses only change depth; they and everything inside them are never passed to
            // visit.
            depth += c == '(' ? 1 : -1;
        } else if (depth == 0 && !visit(i)) {
            return;
        }
    }
}

// The parts of `text` between its top-level commas.
std::vector<std::string_view> SplitAtCommas(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    ForEachTopLevel(text, [&](std::size_t i) {
        if (text[i] == ',') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
        return true;
    });
    // The text after the last comma is always a part, so text without commas gives one part and
    // empty text one empty part.
    parts.push_back(text.substr(start));
    return parts;
}

// Where the upper-case `word` stands alone at the top level of `text`
// (blanks or the text's ends around it); npos when it does not.
std::size_t FindWord(std::string_view text, std::string_view word)
{
    std::size_t found = std::string_view::npos;
    ForEachTopLevel(text, [&](std::size_t i) {
        const std::size_t end = i + word.size();
        // The word must be bounded by blanks or the text's ends, so "FROM" inside "FROMAGE" or
        // right after a comma does not match.
        if ((i == 0 || IsBlank(text[i - 1])) && end <= text.size() && SameWord(text.substr(i, word.size()), word) &&
            (end == text.size() || IsBlank(text[end]))) {
            found = i;
            return false;
        }
        return true;
    });
    return found;
}

// One key of an order clause with its direction, as an expression.
std::string KeyOutsideIndexes(std::string_view term, std::string_view statement)
{
    const std::string_view body = TrimLeft(term);
    // lead keeps the key's leading blanks so the rewritten key keeps the clause's spacing.
    const std::string lead(term.substr(0, term.size() - body.size()));
    // An empty key or one already starting with '+' is returned unchanged, so applying the rewrite
    // twice adds nothing.
    if (body.empty() || body.front() == '+')
        return std::string(term);
    if (!std::isdigit(static_cast<unsigned char>(body.front())))
        return lead + "+" + std::string(body);
    std::size_t digits = 0;
    int position = 0;
    // Reads the leading digits as the 1-based select-list position; once the value reaches 100000
    // no more digits are read.
    while (digits < body.size() && std::isdigit(static_cast<unsigned char>(body[digits])) && position < 100000)
        position = position * 10 + (body[digits++] - '0');
    // Example: statement "SELECT `PKID`, `TXTFROM` AS f FROM vwi" and term " 2 DESC" give "
    // +`TXTFROM` DESC"; a position past the list keeps the term as given.
    const std::string item = SelectListItem(statement, position);
    if (item.empty())
        return std::string(term);
    return lead + "+" + item + std::string(body.substr(digits));
}

} // namespace

std::string SelectListItem(std::string_view statement, int position)
{
    std::string_view text = TrimLeft(statement);
    // The statement must open with SELECT and a blank; otherwise, or for a position below 1, the
    // empty text tells the caller no item was found.
    if (position < 1 || text.size() < 7 || !SameWord(text.substr(0, 6), "SELECT") || !IsBlank(text[6]))
        return {};
    text.remove_prefix(7);
    // Without a top-level FROM, FindWord gives npos and substr keeps the whole text.
    text = text.substr(0, FindWord(text, "FROM"));
    const std::vector<std::string_view> items = SplitAtCommas(text);
    if (position > static_cast<int>(items.size()))
        return {};
    std::string_view item = Trim(items[static_cast<std::size_t>(position - 1)]);
    // Drops an " AS alias" so the key sorts by the expression itself. Example: the Drafts item 7
    // "locdt(`CREATEDTIME`) AS `TXTCREATEDTIME`" gives "locdt(`CREATEDTIME`)".
    item = Trim(item.substr(0, FindWord(item, "AS")));
    return std::string(item);
}

std::string OrderClauseOutsideIndexes(std::string_view clause, std::string_view statement)
{
    constexpr std::string_view kOrderBy = "ORDER BY";
    // Only a clause opening with ORDER BY and a blank is rewritten; anything else, an empty clause
    // included, comes back as given.
    if (clause.size() <= kOrderBy.size() || !SameWord(clause.substr(0, kOrderBy.size()), kOrderBy) ||
        !IsBlank(clause[kOrderBy.size()]))
        return std::string(clause);
    std::string out(clause.substr(0, kOrderBy.size()));
    bool first = true;
    // Each key keeps its leading blanks. Example: "ORDER BY a, b" splits into " a" and " b" and is
    // rebuilt as "ORDER BY +a, +b".
    for (std::string_view term : SplitAtCommas(clause.substr(kOrderBy.size()))) {
        out += first ? "" : ",";
        out += KeyOutsideIndexes(term, statement);
        first = false;
    }
    return out;
}

} // namespace msg
