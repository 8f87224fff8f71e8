#pragma once
// The writers of an exported table. ExportTable drives every writer through
// the same sequence of calls (document, rows, cells), so another format is one
// more subclass. Texts are UTF-8, as the database holds them. What a writer
// writes gathers in one buffer that reaches the file in large pieces, so a
// cell costs no allocation and no call into the C library.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace msg {

class SqliteExport {
public:
    // The text a byte is written as; empty for the byte itself.
    using Replacements = std::array<std::string_view, 256>;

    // `idPrefix` is the client application id, written before the pkid of an
    // id cell (at most 23 characters are kept).
    explicit SqliteExport(std::string_view idPrefix);
    virtual ~SqliteExport();
    SqliteExport(const SqliteExport&) = delete;
    SqliteExport& operator=(const SqliteExport&) = delete;

    // Opens the output file for writing; false (and the reason in Message())
    // when it cannot be opened.
    virtual bool Open(const std::string& path);
    // Finishes the file; false (and the reason in Message()) when anything of
    // it could not be written.
    virtual bool Close();
    // The export failed: closes the file and removes it when this export made
    // or emptied it, so no half-written file is left behind.
    void Discard();

    virtual void BeginDocument() = 0;
    virtual void EndDocument() = 0;
    virtual void BeginRow() = 0;
    virtual void CellSeparator() = 0;
    virtual void EndRow() = 0;
    virtual void HeaderCell(int row, int column, std::string_view text) = 0;
    virtual void DataCell(int row, int column, std::string_view text) = 0;
    virtual void IdCell(int row, int column, std::string_view text) = 0;

    // The most rows (header included) and columns the format holds; 0 when
    // it has no limit.
    virtual int MaxRows() const { return 0; }
    virtual int MaxColumns() const { return 0; }
    // True once something could not be written (or a cell did not fit): the
    // rest of the export is wasted work.
    virtual bool Failed() const { return failed_; }

    const std::string& Message() const { return message_; }
    const std::string& Prefix() const { return prefix_; }

protected:
    // Writes text as a text-mode file does: every line feed not already
    // preceded by a carriage return reaches the file as CR LF.
    void WriteText(std::string_view text);
    // The same, with the bytes `replacements` names replaced first.
    void WriteText(std::string_view text, const Replacements& replacements);
    // Writes bytes unchanged.
    void WriteBytes(std::string_view bytes);

    // Opens the file with the C library's `mode`; `removeOnDiscard` says
    // whether a failed export removes it.
    bool OpenFile(const std::string& path, const char* mode, bool removeOnDiscard);
    // Empties the open file (before a writer that writes at the end puts its
    // whole content in).
    bool Truncate();
    void SetMessage(std::string message) { message_ = std::move(message); }
    void SetFailed() { failed_ = true; }
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }

private:
    void Append(std::string_view bytes);
    void Flush();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string prefix_;
    std::string message_;
    std::string buffer_;
    bool failed_ = false;
    bool removeOnDiscard_ = false;
    char last_ = '\0';
};

} // namespace msg
