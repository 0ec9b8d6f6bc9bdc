#include "XlsReader.h"

#include "BiffFormulaResults.h"

#include <freexl.h>

#include <memory>

namespace tolvex::workbook {

namespace {

struct FreeXlHandle {
    const void* handle = nullptr;
    ~FreeXlHandle() {
        // FreeXL wants a close also after a failed open.
        if (handle)
            freexl_close(handle);
    }
};

CellText cellText(const FreeXL_CellValue& cell) {
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return std::to_string(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return numberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return cell.value.text_value ? CellText(cell.value.text_value) : CellText();
    default:
        return std::nullopt;
    }
}

} // namespace

Workbook readXlsFile(const std::string& path) {
    // The records first: a file that is no compound file, or an encrypted one, goes no further.
    BiffExtras extras = readBiffExtras(path);
    if (extras.encrypted)
        throw WorkbookReadError("encrypted workbook");

    FreeXlHandle xls;
    if (freexl_open(path.c_str(), &xls.handle) != FREEXL_OK)
        throw WorkbookReadError("FreeXL cannot read the workbook");
    unsigned int info = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        throw WorkbookReadError("encrypted workbook");
    unsigned int sheetCount = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK ||
        sheetCount == 0)
        throw WorkbookReadError("no worksheet");

    Workbook workbook;
    for (unsigned int index = 0; index < sheetCount && index <= 0xFFFF; ++index) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(xls.handle, static_cast<unsigned short>(index), &name) !=
                FREEXL_OK ||
            freexl_select_active_worksheet(xls.handle, static_cast<unsigned short>(index)) !=
                FREEXL_OK)
            throw WorkbookReadError("damaged worksheet list");
        WorkbookSheet sheet;
        sheet.name = name ? name : "";
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK)
            throw WorkbookReadError("damaged worksheet");
        for (unsigned int row = 0; row < rows; ++row)
            for (unsigned short column = 0; column < columns; ++column) {
                FreeXL_CellValue cell{};
                if (freexl_get_cell_value(xls.handle, row, column, &cell) != FREEXL_OK)
                    throw WorkbookReadError("damaged cell");
                sheet.set(row, column, cellText(cell));
            }
        auto formulas = extras.formulas.find(sheet.name);
        if (formulas != extras.formulas.end())
            for (auto& cell : formulas->second)
                sheet.set(cell.row, cell.column, std::move(cell.value));
        workbook.sheets.push_back(std::move(sheet));
    }
    return workbook;
}

} // namespace tolvex::workbook
