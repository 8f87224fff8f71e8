#include "core/export/XlsWorkbook.h"

#include "core/export/BiffRecords.h"

#include <algorithm>

namespace msg {

using namespace biff;

namespace {

constexpr std::uint16_t kCellXf = 15;   // the first cell format after the 15 style formats
constexpr std::size_t kMaxBuckets = 128;
constexpr std::size_t kMinBucketSize = 8;

std::string Bof(std::uint16_t substreamType)
{
    std::string d;
    Put16(d, 0x0600);            // BIFF8
    Put16(d, substreamType);
    Put16(d, 0x0DBB);            // build
    Put16(d, 0x07CC);            // year
    Put32(d, 0);                 // file history
    Put32(d, 0x00000006);        // lowest BIFF version that can read it
    return d;
}

std::string Window1()
{
    std::string d;
    Put16(d, 0);                 // left
    Put16(d, 0);                 // top
    Put16(d, 0x3000);            // width in twips
    Put16(d, 0x1E00);            // height in twips
    Put16(d, 0x0038);            // horizontal and vertical scroll bars, sheet tabs
    Put16(d, 0);                 // active sheet
    Put16(d, 0);                 // first visible tab
    Put16(d, 1);                 // selected tabs
    Put16(d, 0x0258);            // tab bar width ratio
    return d;
}

std::string Font()
{
    std::string d;
    Put16(d, 200);               // 10 points
    Put16(d, 0);                 // no italic, strike-out
    Put16(d, 0x7FFF);            // automatic colour
    Put16(d, 400);               // normal weight
    Put16(d, 0);                 // no super- or subscript
    Put8(d, 0);                  // no underline
    Put8(d, 0);                  // family
    Put8(d, 0);                  // character set
    Put8(d, 0);
    const std::string name = "Arial";
    Put8(d, static_cast<std::uint8_t>(name.size()));
    Put8(d, 0);                  // 8-bit characters
    d += name;
    return d;
}

std::string Xf(bool style)
{
    std::string d;
    Put16(d, 0);                              // font
    Put16(d, 0);                              // number format "General"
    Put16(d, style ? 0xFFF5 : 0x0001);        // locked; style formats have no parent
    Put8(d, 0x20);                            // bottom aligned
    Put8(d, 0);                               // no rotation
    Put8(d, 0);                               // no indent
    Put8(d, style ? 0xF4 : 0x00);             // attributes the format defines
    Put32(d, 0);                              // no borders
    Put32(d, 0);
    Put16(d, 0x20C0);                         // automatic pattern colours
    return d;
}

std::string Style()
{
    std::string d;
    Put16(d, 0x8000);            // built-in style of format 0
    Put8(d, 0);                  // "Normal"
    Put8(d, 0xFF);
    return d;
}

std::string Eof()
{
    return {};
}

// The shared string table in SST and CONTINUE records: a string's header
// never splits, and a string continued in the next record starts it with its
// option byte again. Also collects the bucket offsets of EXTSST.
class SstWriter {
public:
    SstWriter(std::string& out, std::uint32_t total, std::uint32_t unique) : out_(out)
    {
        Put32(data_, total);
        Put32(data_, unique);
    }

    void Add(std::u16string_view text, bool bucketStart)
    {
        const std::size_t header = text.empty() ? 3 : 5;   // length, options, first character
        if (data_.size() + header > kMaxRecordData)
            Flush();
        if (bucketStart) {
            buckets_.push_back(static_cast<std::uint32_t>(out_.size() + 4 + data_.size()));
            bucketOffsets_.push_back(static_cast<std::uint16_t>(4 + data_.size()));
        }
        Put16(data_, static_cast<std::uint16_t>(text.size()));
        Put8(data_, 0x01);                                   // UTF-16 characters
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t room = (kMaxRecordData - data_.size()) / 2;
            if (room == 0) {
                Flush();
                Put8(data_, 0x01);
                room = (kMaxRecordData - data_.size()) / 2;
            }
            const std::size_t n = std::min(room, text.size() - at);
            PutUtf16(data_, text.substr(at, n));
            at += n;
        }
    }

    void Finish() { Flush(); }

    std::string ExtSst(std::uint16_t bucketSize) const
    {
        std::string d;
        Put16(d, bucketSize);
        for (std::size_t i = 0; i < buckets_.size(); ++i) {
            Put32(d, buckets_[i]);
            Put16(d, bucketOffsets_[i]);
            Put16(d, 0);
        }
        return d;
    }

private:
    void Flush()
    {
        PutRecord(out_, type_, data_);
        data_.clear();
        type_ = CONTINUE;
    }

    std::string& out_;
    std::string data_;
    std::uint16_t type_ = SST;
    std::vector<std::uint32_t> buckets_;
    std::vector<std::uint16_t> bucketOffsets_;
};

} // namespace

XlsWorkbook::XlsWorkbook(std::u16string sheetName) : sheetName_(std::move(sheetName)) {}

bool XlsWorkbook::SetText(int row, int column, std::u16string_view text)
{
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns || text.size() > kMaxCellChars)
        return false;
    Cell cell{static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(column), kBlank};
    if (!text.empty()) {
        cell.string = strings_.Add(text);
        ++stringRefs_;
    }
    cells_.push_back(cell);
    return true;
}

void XlsWorkbook::AppendSharedStrings(std::string& out) const
{
    std::size_t bucketSize = kMinBucketSize;
    if (strings_.Size() > kMaxBuckets * kMinBucketSize)
        bucketSize = (strings_.Size() + kMaxBuckets - 1) / kMaxBuckets;
    SstWriter sst(out, stringRefs_, static_cast<std::uint32_t>(strings_.Size()));
    for (std::size_t i = 0; i < strings_.Size(); ++i)
        sst.Add(strings_.At(i), i % bucketSize == 0);
    sst.Finish();
    PutRecord(out, EXTSST, sst.ExtSst(static_cast<std::uint16_t>(bucketSize)));
}

void XlsWorkbook::AppendGlobalsSubstream(std::string& out, std::size_t& sheetOffsetAt) const
{
    PutRecord(out, BOF, Bof(0x0005));
    std::string codepage;
    Put16(codepage, 0x04B0);     // UTF-16
    PutRecord(out, CODEPAGE, codepage);
    PutRecord(out, WINDOW1, Window1());
    std::string dateMode;
    Put16(dateMode, 0);          // dates count from 1900
    PutRecord(out, DATEMODE, dateMode);
    // Font 4 does not exist in BIFF; five records give fonts 0 to 3 and 5.
    for (int i = 0; i < 5; ++i)
        PutRecord(out, FONT, Font());
    for (int i = 0; i < kCellXf; ++i)
        PutRecord(out, XF, Xf(true));
    PutRecord(out, XF, Xf(false));
    PutRecord(out, STYLE, Style());

    std::string sheet;
    Put32(sheet, 0);             // the sheet's offset, set once known
    Put8(sheet, 0);              // visible
    Put8(sheet, 0);              // worksheet
    Put8(sheet, static_cast<std::uint8_t>(sheetName_.size()));
    Put8(sheet, 0x01);
    PutUtf16(sheet, sheetName_);
    sheetOffsetAt = out.size() + 4;
    PutRecord(out, BOUNDSHEET, sheet);

    AppendSharedStrings(out);
    PutRecord(out, EOF_, Eof());
}

void XlsWorkbook::AppendSheetSubstream(std::string& out) const
{
    PutRecord(out, BOF, Bof(0x0010));

    std::uint32_t firstRow = 0, lastRow = 0;
    std::uint16_t firstColumn = 0, lastColumn = 0;
    if (!cells_.empty()) {
        firstRow = 0xFFFFFFFFu;
        firstColumn = 0xFFFF;
        for (const Cell& c : cells_) {
            firstRow = std::min<std::uint32_t>(firstRow, c.row);
            lastRow = std::max<std::uint32_t>(lastRow, c.row + 1u);
            firstColumn = std::min<std::uint16_t>(firstColumn, c.column);
            lastColumn = std::max<std::uint16_t>(lastColumn, static_cast<std::uint16_t>(c.column + 1));
        }
    }
    std::string dimensions;
    Put32(dimensions, firstRow);
    Put32(dimensions, lastRow);
    Put16(dimensions, firstColumn);
    Put16(dimensions, lastColumn);
    Put16(dimensions, 0);
    PutRecord(out, DIMENSIONS, dimensions);

    std::string window;
    Put16(window, 0x06B6);       // grid lines, headers, zeros, outline, selected, active
    Put16(window, 0);
    Put16(window, 0);
    Put32(window, 0x40);         // automatic grid colour
    Put16(window, 0);
    Put16(window, 0);
    Put32(window, 0);
    PutRecord(out, WINDOW2, window);

    std::string d;
    for (const Cell& c : cells_) {
        d.clear();
        Put16(d, c.row);
        Put16(d, c.column);
        Put16(d, kCellXf);
        if (c.string == kBlank) {
            PutRecord(out, BLANK, d);
        } else {
            Put32(d, c.string);
            PutRecord(out, LABELSST, d);
        }
    }
    PutRecord(out, EOF_, Eof());
}

std::string XlsWorkbook::WorkbookStream() const
{
    // Room for all of it at once: the shared strings with their headers and
    // records, and at most 14 bytes a cell record.
    std::string stream;
    stream.reserve(8192 + strings_.Characters() * 2 + strings_.Size() * 3 + strings_.Characters() / 2048
                   + cells_.size() * 14);
    std::size_t sheetOffsetAt = 0;
    AppendGlobalsSubstream(stream, sheetOffsetAt);
    Set32(stream, sheetOffsetAt, static_cast<std::uint32_t>(stream.size()));
    AppendSheetSubstream(stream);
    return stream;
}

std::string XlsWorkbook::FileBytes() const
{
    return CompoundDocument(u"Workbook", WorkbookStream());
}

void XlsWorkbook::WriteFile(const std::function<void(std::string_view)>& write) const
{
    WriteCompoundDocument(u"Workbook", WorkbookStream(), write);
}

} // namespace msg
