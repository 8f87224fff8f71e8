#include "core/csv/CsvText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace msg {

std::vector<std::string_view> SplitCsvLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > pos)
            lines.push_back(text.substr(pos, stop - pos));
        if (end == std::string_view::npos)
            break;
        pos = text.find_first_not_of("\r\n", end);
        if (pos == std::string_view::npos)
            break;
    }
    return lines;
}

std::string_view SkipUtf8Mark(std::string_view line, bool* had)
{
    const bool mark = line.substr(0, 3) == "\xEF\xBB\xBF";
    if (had != nullptr)
        *had = mark;
    return mark ? line.substr(3) : line;
}

int SniffCsvDelimiter(std::string_view line)
{
    std::array<std::size_t, std::size(kCsvSeparators)> counts{};
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = static_cast<std::size_t>(std::count(line.begin(), line.end(), kCsvSeparators[i][0]));
    // max_element keeps the first of equal counts: ties go to the earlier choice.
    return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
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
    if (start < line_.size() && line_[start] == '"') {
        // A quoted field: its closing quote must end the field.
        unquoted_.clear();
        std::size_t i = start + 1;
        for (; i < line_.size(); ++i) {
            if (line_[i] != '"') {
                unquoted_.push_back(line_[i]);
                continue;
            }
            if (i + 1 < line_.size() && line_[i + 1] == '"') {
                unquoted_.push_back('"');
                ++i;
                continue;
            }
            break;
        }
        const bool closed = i < line_.size();
        const bool endsField =
            closed && (i + 1 == line_.size() || separators_.find(line_[i + 1]) != std::string_view::npos);
        if (endsField) {
            current_ = unquoted_;
            pos_ = i + 2;
            ended_ = i + 1 == line_.size();
            field = current_;
            return true;
        }
    }
    // Plain text up to the next separator.
    const std::size_t end = line_.find_first_of(separators_, start);
    const std::size_t stop = end == std::string_view::npos ? line_.size() : end;
    current_ = line_.substr(start, stop - start);
    if (!current_.empty() && current_.front() == '"' && current_.back() == '"')
        current_ = current_.size() == 1 ? std::string_view() : current_.substr(1, current_.size() - 2);
    ended_ = end == std::string_view::npos;
    pos_ = stop + 1;
    field = current_;
    return true;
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
