#pragma once
// A delimited file as the import wizard reads it, for both imports (contacts
// and recipients): its text, the encoding it was read in, the delimiter
// chosen for it and its lines cut with that delimiter.
//
// A UTF-16 file (either byte order, as a spreadsheet's "Unicode text" export
// writes it) is turned into UTF-8 at once, whatever code page the user picks
// later: read as bytes in any code page it would be half NULs, and its line
// breaks and delimiters would not be found. It is known by its byte-order
// mark, or without one (some tools write none) by the NULs of its first
// bytes: no text in a code page or in UTF-8 holds a NUL, while UTF-16 puts
// one beside every ASCII character (delimiters, line breaks, digits), all in
// the high byte of its units. Only where those NULs stand beside most of the
// ASCII characters of the first bytes, and never on the other side, is the
// file UTF-16: a stray NUL or a few in a file of bytes are dropped from its
// fields as before. A UTF-8 file with its mark is UTF-8 whatever code page
// is picked too; the mark is no part of its first line.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

class CCsvFile {
public:
    // What the file's text was: bytes in a code page the user picks, or
    // Unicode (UTF-8 with its mark, UTF-16 with or without one).
    enum class Encoding { CodePage, Utf8, Utf16 };

    // Takes the file's bytes, chooses the delimiter and cuts the lines.
    explicit CCsvFile(std::string bytes);
    CCsvFile(const CCsvFile&) = delete;
    CCsvFile& operator=(const CCsvFile&) = delete;

    // With Utf8 or Utf16 the text is UTF-8, and no code page applies to it.
    Encoding FileEncoding() const { return encoding_; }
    bool IsUnicode() const { return encoding_ != Encoding::CodePage; }
    // The delimiter choice (index into kCsvSeparators) and its separators.
    int Delimiter() const { return delimiter_; }
    std::string_view Separators() const;
    // Cuts the lines again for another delimiter (the same one leaves them as
    // they are): where a quote opens a field, and so where a line ends,
    // depends on it.
    void SetDelimiter(int delimiter);
    // The same in two steps, so that the cut of a large file runs on another
    // thread than the one the file's lines are shown on: CutFor only reads
    // the text (several threads may call it), TakeCut puts its lines in place.
    struct Cut {
        int delimiter = 0;
        std::vector<std::string_view> lines;
    };
    Cut CutFor(int delimiter) const;
    void TakeCut(Cut cut);
    // The lines in file order, without a UTF-8 byte-order mark: views into
    // the file's text, valid as long as the file. The list itself is
    // replaced when the delimiter changes.
    const std::vector<std::string_view>& Lines() const { return lines_; }

private:
    // The delimiter choice a number stands for: out of range, the nearest one.
    static int ChoiceOf(int delimiter);

    std::string text_;
    Encoding encoding_ = Encoding::CodePage;
    int delimiter_ = 0;
    bool cut_ = false; // the lines were cut for delimiter_
    std::vector<std::string_view> lines_;
};

// Where a wizard's file comes from: the file at `path`, or when that is
// empty, `bytes` as they are.
struct CsvSource {
    std::string path;
    std::string bytes;
};

// The source read and cut (a file of tens of megabytes takes a while: run it
// off the window's thread); null, with the system's reason in `error`, when
// the file cannot be read.
std::unique_ptr<CCsvFile> LoadCsvFile(CsvSource source, std::string& error);

} // namespace msg
