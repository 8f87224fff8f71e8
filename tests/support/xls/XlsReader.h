/*
 * Opens the file with freexl and collects the BIFF version and every sheet's name. It then walks
 * the first sheet's rows and columns, keeping non-empty text cells by position and counting the
 * other non-empty cells. A file freexl cannot open gives opened false, with every other field left
 * empty or zero.
 */
#pragma once
// Reads an exported workbook back with libfreexl, the way another program
// would: the BIFF version, the sheet names and every cell as UTF-8 text.

#include <freexl.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace exporttest {

struct XlsSheet {
    bool opened = false;
    unsigned biffVersion = 0;
    std::vector<std::string> sheetNames;
    unsigned rows = 0;
    unsigned short columns = 0;
    // Keyed by (row, column), both counted from 0.
    std::map<std::pair<unsigned, unsigned>, std::string> texts;   // non-empty text cells
    int nonTextCells = 0;                                          // cells that are neither text nor empty
};

inline XlsSheet ReadXls(const std::filesystem::path& file)
{
    XlsSheet sheet;
    const void* handle = nullptr;
    if (freexl_open(file.c_str(), &handle) != FREEXL_OK)
        return sheet;
    sheet.opened = true;
    freexl_get_info(handle, FREEXL_BIFF_VERSION, &sheet.biffVersion);
    unsigned count = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned short i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, i, &name) == FREEXL_OK && name)
            sheet.sheetNames.emplace_back(name);
    }
    // Only sheet 0 is read; with no sheets, rows and columns stay 0 and texts stays empty.
    if (count > 0 && freexl_select_active_worksheet(handle, 0) == FREEXL_OK
        && freexl_worksheet_dimensions(handle, &sheet.rows, &sheet.columns) == FREEXL_OK) {
        for (unsigned r = 0; r < sheet.rows; ++r) {
            for (unsigned short c = 0; c < sheet.columns; ++c) {
                FreeXL_CellValue value{};
                // A cell freexl cannot read is neither kept nor counted.
                if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK)
                    continue;
                if (value.type == FREEXL_CELL_SST_TEXT || value.type == FREEXL_CELL_TEXT)
                    sheet.texts[{r, c}] = value.value.text_value;
                else if (value.type != FREEXL_CELL_NULL)
                    ++sheet.nonTextCells;
            }
        }
    }
    freexl_close(handle);
    return sheet;
}

} // namespace exporttest
