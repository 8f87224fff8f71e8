#include "core/csv/CsvText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace msg {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The characters after which a double quote opens a quoted field while the
// delimiter is still being chosen: ";", "," and TAB. A blank is left out: in
// free text a quote after a blank is far more often a quotation mark than the
// start of a field.
constexpr std::string_view kSniffOpeners = ";,\t";

// The position of the quote that closes the quoted field opened at `open`
// (two quotes in a row stand for one), or npos when none does.
std::size_t ClosingQuote(std::string_view text, std::size_t open)
{
    for (std::size_t i = text.find('"', open + 1); i != std::string_view::npos; i = text.find('"', i + 2)) {
        if (i + 1 >= text.size() || text[i + 1] != '"')
            return i;
    }
    return std::string_view::npos;
}

// Finds closing quotes across line breaks. Once a quote was found never to
// close, every later run of quotes holds an even number of them, so a later
// quoted field can only close inside its own opening run: the rest of the text
// is not searched again, and a file of unclosed quotes is still read in one
// pass.
class CQuoteCloser {
public:
    explicit CQuoteCloser(std::string_view text) : text_(text) {}

    std::size_t Close(std::size_t open)
    {
        if (open <= unclosedFrom_) {
            const std::size_t close = ClosingQuote(text_, open);
            if (close == std::string_view::npos)
                unclosedFrom_ = open;
            return close;
        }
        std::size_t end = open;
        while (end < text_.size() && text_[end] == '"')
            ++end;
        // A run of an even length: an empty field "" (its second quote closes it).
        return (end - open) % 2 == 0 ? end - 1 : std::string_view::npos;
    }

private:
    std::string_view text_;
    std::size_t unclosedFrom_ = std::string_view::npos;
};

// The end of the line that starts at `start`: the first CR or LF outside a
// quoted field, which a quote opens at the start of the line or right after
// one of `openers`. A quote that never closes is read as a plain character, so
// its line ends at its next break as any line does.
std::size_t LineEnd(std::string_view text, std::size_t start, CQuoteCloser& closer, std::string_view openers)
{
    bool fieldStart = true;
    std::size_t i = start;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n')
            return i;
        if (c == '"' && fieldStart) {
            const std::size_t close = closer.Close(i);
            if (close != std::string_view::npos) {
                i = close + 1;
                fieldStart = false;
                continue;
            }
        }
        fieldStart = openers.find(c) != std::string_view::npos;
        ++i;
    }
    return text.size();
}

} // namespace

std::vector<std::string_view> SplitCsvLines(std::string_view text, std::string_view separators)
{
    // The mark goes before anything reads the text: the blank lines after
    // it vanish as at the start of any file, and no line holds it alone.
    text = SkipUtf8Mark(text);
    std::vector<std::string_view> lines;
    CQuoteCloser closer(text);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t stop = LineEnd(text, pos, closer, separators);
        if (stop > pos)
            lines.push_back(text.substr(pos, stop - pos));
        pos = text.find_first_not_of("\r\n", stop);
        if (pos == std::string_view::npos)
            break;
    }
    return lines;
}

std::string_view SkipUtf8Mark(std::string_view line, bool* had)
{
    const bool mark = line.substr(0, kUtf8Mark.size()) == kUtf8Mark;
    if (had != nullptr)
        *had = mark;
    return mark ? line.substr(kUtf8Mark.size()) : line;
}

int SniffCsvDelimiter(std::string_view line)
{
    std::array<std::size_t, std::size(kCsvSeparators)> counts{};
    CQuoteCloser closer(line);
    bool fieldStart = true;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' && fieldStart) {
            const std::size_t close = closer.Close(i);
            if (close != std::string_view::npos) {
                i = close;
                fieldStart = false;
                continue;
            }
        }
        for (std::size_t k = 0; k < counts.size(); ++k)
            counts[k] += c == kCsvSeparators[k][0] ? 1 : 0;
        fieldStart = kSniffOpeners.find(c) != std::string_view::npos;
    }
    // A blank separates only when no other delimiter is there: exported
    // headers are full of blanks inside their names.
    constexpr std::size_t kSpace = std::size(kCsvSeparators) - 1;
    const auto delimiters = std::next(counts.begin(), kSpace);
    // max_element keeps the first of equal counts: ties go to the earlier choice.
    const auto best = std::max_element(counts.begin(), delimiters);
    if (*best == 0 && counts[kSpace] > 0)
        return static_cast<int>(kSpace);
    return static_cast<int>(best - counts.begin());
}

int SniffCsvTextDelimiter(std::string_view text)
{
    // Sniffed from the first line with content, however many blank lines
    // follow the mark.
    text = SkipUtf8Mark(text);
    const std::size_t start = text.find_first_not_of("\r\n");
    if (start == std::string_view::npos)
        return 0;
    CQuoteCloser closer(text);
    const std::size_t stop = LineEnd(text, start, closer, kSniffOpeners);
    return SniffCsvDelimiter(text.substr(start, stop - start));
}

CCsvFieldWalker::CCsvFieldWalker(std::string_view line, std::string_view separators)
    : line_(line), separators_(separators)
{
}

bool CCsvFieldWalker::Next(std::string_view& field)
{
    if (ended_)
        return false;
    ++index_;
    const std::size_t start = pos_;
    // Where the field's plain text starts: after the quoted part when it has one.
    std::size_t plain = start;
    bool quoted = false;
    if (start < line_.size() && line_[start] == '"') {
        const std::size_t close = Unquote(start);
        if (close != std::string_view::npos) {
            const bool endsField =
                close + 1 == line_.size() || separators_.find(line_[close + 1]) != std::string_view::npos;
            // A separator inside the quotes belongs to the field whatever
            // follows the closing quote, as the line splitter took it; the
            // text after that quote joins the field, as a standard reader
            // reads it. Without one the field reads as plain text: the same
            // columns either way, and such a field keeps its quotes.
            const bool holdsSeparator =
                line_.substr(start + 1, close - start - 1).find_first_of(separators_) != std::string_view::npos;
            quoted = endsField || holdsSeparator;
            if (quoted)
                plain = close + 1;
        }
    }
    const std::size_t end = line_.find_first_of(separators_, plain);
    const std::size_t stop = end == std::string_view::npos ? line_.size() : end;
    if (quoted) {
        unquoted_.append(line_.substr(plain, stop - plain));
        current_ = unquoted_;
    } else {
        current_ = line_.substr(start, stop - start);
        // Plain text loses one pair of enclosing quotes, as it always did.
        if (!current_.empty() && current_.front() == '"' && current_.back() == '"')
            current_ = current_.size() == 1 ? std::string_view() : current_.substr(1, current_.size() - 2);
    }
    ended_ = end == std::string_view::npos;
    pos_ = stop + 1;
    field = current_;
    return true;
}

std::size_t CCsvFieldWalker::Unquote(std::size_t open)
{
    // Copied a run at a time between quotes: a note of megabytes is one
    // search and one copy, not a step per byte.
    unquoted_.clear();
    for (std::size_t i = open + 1;;) {
        const std::size_t quote = line_.find('"', i);
        unquoted_.append(line_.substr(i, (quote == std::string_view::npos ? line_.size() : quote) - i));
        if (quote == std::string_view::npos || quote + 1 >= line_.size() || line_[quote + 1] != '"')
            return quote;
        unquoted_.push_back('"');
        i = quote + 2;
    }
}

std::string_view CCsvFieldWalker::Field(int index)
{
    if (index < 0 || index < index_)
        return {};
    if (index == index_)
        return current_;
    std::string_view field;
    while (index_ < index) {
        if (!Next(field)) {
            current_ = {};
            return {};
        }
    }
    return current_;
}

std::string GetCsvField(std::string_view line, int index, std::string_view separators)
{
    CCsvFieldWalker walker(line, separators);
    return std::string(walker.Field(index));
}

int CountCsvFields(std::string_view line, std::string_view separators)
{
    CCsvFieldWalker walker(line, separators);
    std::string_view field;
    int count = 0;
    while (walker.Next(field))
        ++count;
    return count;
}

std::string CsvFieldText(std::string_view raw, const std::function<std::string(std::string_view)>& toUtf8)
{
    std::string text = toUtf8 ? toUtf8(raw) : std::string(raw);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

bool OpensForReading(const std::string& path, std::string& error)
{
    const std::ifstream file(path, std::ios::binary);
    if (!file)
        error = std::strerror(errno);
    return static_cast<bool>(file);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace msg
