#pragma once
// Delimited text files as the two imports read them: the whole file in one
// buffer, cut into lines at every run of CR and LF outside quoted fields (so
// blank lines vanish), and the fields of a line.
//
// A quoted field may run over line breaks (an exported note or address of
// two lines): its breaks stay in the line, and so in the field, as they stand.
// A quote opens a field only where a field starts: at the start of a line or
// right after the file's delimiter, so a quote after another separator inside
// a plain field is an ordinary character and cannot join two lines. A quote
// that opens a field never closed is a plain character too, so its line ends
// at its next break. Only while the delimiter is being chosen does a quote
// open a field after any of ";", "," and TAB.
//
// A field that opens with a double quote runs to its closing quote and may
// hold separators; two quotes inside it stand for one (the form our own CSV
// export writes). Text after the closing quote, up to the next separator,
// joins the field (`"Meier; Jan" x` reads as `Meier; Jan x`), as a standard
// reader reads it: the field walker ends a field where the line splitter
// does, so the columns never shift. A quote anywhere else is an ordinary
// character. A field whose opening quote is never closed, or whose quoted
// part holds no separator but is followed by more text (`"ab"cd`), is read
// as plain text up to the next separator (the same columns), dropping one
// pair of enclosing quotes when it has them.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

// The separators of the delimiter choices, in the wizard's order.
inline constexpr std::string_view kCsvSeparators[] = {";", ",", "\t", " "};

// Lines of the text in file order, as views into it, for a file whose fields
// are separated by `separators`. A leading UTF-8 byte-order mark is no part
// of any line.
std::vector<std::string_view> SplitCsvLines(std::string_view text, std::string_view separators);

// The line without a leading UTF-8 byte-order mark; `had` tells whether it had one.
std::string_view SkipUtf8Mark(std::string_view line, bool* had = nullptr);

// The delimiter choice (index into kCsvSeparators) for the line, counting
// only outside quoted fields: of ";", "," and TAB the one it holds most often
// (ties go to the earlier choice); a blank only when it holds none of those
// but blanks; 0 when it holds none at all.
int SniffCsvDelimiter(std::string_view line);
// The delimiter choice for a whole text: that of its first line with content
// (after a UTF-8 byte-order mark and any blank lines), which ends at the
// first break outside quotes.
int SniffCsvTextDelimiter(std::string_view text);

// Walks the fields of one line from left to right, so a line is split once
// however many of its fields are read.
class CCsvFieldWalker {
public:
    CCsvFieldWalker(std::string_view line, std::string_view separators);

    // Field `index` (counted from 0); it must not be less than the index of
    // the field read before. Empty when the line has fewer fields or the index
    // is negative. The view stays valid until the next call.
    std::string_view Field(int index);
    // The next field; false when the line has no more.
    bool Next(std::string_view& field);

private:
    // Copies the quoted part opened at `open` into unquoted_; the position of
    // its closing quote, or npos when it never closes.
    std::size_t Unquote(std::size_t open);

    std::string_view line_;
    std::string_view separators_;
    std::size_t pos_ = 0;
    int index_ = -1;
    bool ended_ = false;
    std::string_view current_;
    std::string unquoted_;
};

// Field `index` of the line (empty past the end and for -1).
std::string GetCsvField(std::string_view line, int index, std::string_view separators);
// The number of fields of the line (an empty line has one, empty field).
int CountCsvFields(std::string_view line, std::string_view separators);

// A field as it is stored: its bytes through `toUtf8` (as they are when that
// is empty), without NUL characters, which end a text in the windows and in
// every export; no name, note or tag holds one.
std::string CsvFieldText(std::string_view raw, const std::function<std::string(std::string_view)>& toUtf8);

// Whether the file opens for reading (a quick look before it is read
// elsewhere). False with the system's reason in `error` when it doesn't.
bool OpensForReading(const std::string& path, std::string& error);
// Reads a whole file. False with the system's reason in `error` when it can't.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

} // namespace msg
