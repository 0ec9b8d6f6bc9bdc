#pragma once

#include "pos_sources/ReaderFrames.h"
#include "pos_sources/TableSource.h"
#include "pos_sources/workbook/WorkbookData.h"

#include <string>
#include <vector>

namespace tolvex::workbook {

// A workbook's tables as the Excel providers of Jet and ACE give them with HDR=YES and
// IMEX=1: each worksheet is a table named after the sheet followed by "$"; its first row
// gives the column names (an empty header cell gives "F" and the column's number, as does a
// repeated one); every cell reads as text, an empty cell as NULL; a table runs from column A
// to the sheet's widest row and from row 2 to its last row.
std::vector<std::string> workbookTableNames(const Workbook& workbook);
// The sheet of that table name; nullptr when none.
WorkbookSheet* sheetOfTable(Workbook& workbook, const std::string& tableName);
// Writes the sheet's table to out: its head, its rows, its end.
void writeSheetTable(WorkbookSheet& sheet, AnswerWriter& out);

// The tables of a workbook held in this process (tests, fuzz targets).
class HeldWorkbook final : public TableSource {
public:
    explicit HeldWorkbook(Workbook workbook) : workbook_(std::move(workbook)) {}
    std::vector<std::string> tableNames() override { return workbookTableNames(workbook_); }
    void readTable(const std::string& name,
                   const std::function<void(const std::vector<TableColumn>&)>& onColumns,
                   const std::function<void(const TableRow&)>& onRow) override;

private:
    Workbook workbook_;
};

} // namespace tolvex::workbook
