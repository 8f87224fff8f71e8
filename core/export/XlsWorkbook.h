#pragma once
// An Excel 97 (BIFF8) workbook with one worksheet of text cells, written as
// the "Workbook" stream of a compound document. Texts go through the shared
// string table as UTF-16.

#include "core/export/XlsStringTable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

class XlsWorkbook {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    static constexpr std::size_t kMaxCellChars = 32767;

    explicit XlsWorkbook(std::u16string sheetName = u"Sheet1");

    // Puts a text at (row, column); an empty text leaves a blank cell. Cells
    // are expected row by row, left to right. False when the position lies
    // outside a sheet or the text is longer than a cell holds.
    bool SetText(int row, int column, std::u16string_view text);

    // The BIFF8 record stream of the workbook.
    std::string WorkbookStream() const;
    // The whole file: the stream inside a compound document.
    std::string FileBytes() const;
    // The same, piece by piece.
    void WriteFile(const std::function<void(std::string_view)>& write) const;

private:
    struct Cell {
        std::uint16_t row;
        std::uint16_t column;
        std::uint32_t string;   // index in the shared string table, kBlank for none
    };
    static constexpr std::uint32_t kBlank = 0xFFFFFFFFu;

    // `sheetOffsetAt` receives where the sheet's offset is to be set.
    void AppendGlobalsSubstream(std::string& out, std::size_t& sheetOffsetAt) const;
    void AppendSharedStrings(std::string& out) const;
    void AppendSheetSubstream(std::string& out) const;

    std::u16string sheetName_;
    std::vector<Cell> cells_;
    XlsStringTable strings_;
    std::uint32_t stringRefs_ = 0;
};

// A compound document (version 3, 512-byte sectors) holding one stream.
// Streams below the 4096-byte cut-off are padded with zeros to it, so every
// stream lives in regular sectors. The document goes to `write` piece by
// piece, the stream as it is, so a large one is never copied.
void WriteCompoundDocument(const std::u16string& streamName, std::string_view stream,
                           const std::function<void(std::string_view)>& write);
std::string CompoundDocument(const std::u16string& streamName, std::string_view stream);

} // namespace msg
