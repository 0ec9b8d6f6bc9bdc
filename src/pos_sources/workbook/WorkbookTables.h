#pragma once

#include "pos_sources/ReaderFrames.h"
#include "pos_sources/TableSource.h"
#include "pos_sources/workbook/WorkbookData.h"

#include <set>
#include <string>
#include <vector>

namespace tolvex::workbook {

// A workbook's tables as the Excel providers of Jet and ACE give them with HDR=YES and
// IMEX=1: each worksheet is a table named after the sheet followed by "$"; its first row
// gives the column names (an empty header cell gives "F" and the column's number, as does a
// repeated one, made distinct from every header; a NUL in a header is left out); every cell
// reads as text, an empty cell as NULL; a table runs from column A
// to the sheet's widest row and from row 2 to its last row.
std::vector<std::string> workbookTableNames(const Workbook& workbook);
// The sheet of that table name; nullptr when none.
WorkbookSheet* sheetOfTable(Workbook& workbook, const std::string& tableName);
// Writes the sheet's table to out: its head, its rows, its end.
void writeSheetTable(WorkbookSheet& sheet, AnswerWriter& out);

// A reader's cells turned into the frames of the first sheet's table as they arrive, so that
// no sheet is held, and the names of every table: the sheet's rows go out as each row is
// whole, its head when its first row below the header is; a row wider than the table before
// it widens the table. Cells out of order (a
// row above the last, a cell left of the last in its row, a cell set twice) throw
// CellsOutOfOrder: the tables sent are then to be dropped and sent again from a whole
// workbook. Within the same bound as WorkbookBuilder.
struct CellsOutOfOrder {};

class TableStreamer final : public CellSink {
public:
    explicit TableStreamer(AnswerWriter& out) : out_(out) {}
    void beginSheet(std::string_view name) override;
    void cell(std::uint32_t row, std::uint32_t column, std::string_view text) override;
    // Ends the last sheet's table; then the tables' names.
    std::vector<std::string> finish();

private:
    struct RowCell {
        std::uint32_t column;
        std::size_t offset, length;
    };
    void endSheet();
    void endRow();
    void sendHead(std::size_t width);

    AnswerWriter& out_;
    std::vector<std::string> names_;
    bool inSheet_ = false;
    bool headSent_ = false;
    bool haveCell_ = false;
    std::uint32_t row_ = 0;     // of the row being gathered
    std::uint32_t lastRow_ = 0; // the last row sent
    std::uint32_t column_ = 0;  // of the last cell
    std::size_t width_ = 0;     // of the table sent
    std::vector<RowCell> header_, cells_;
    std::string headerText_, text_;
    std::set<std::string> seen_; // the column names given, lowered
    CellBudget budget_;
};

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
