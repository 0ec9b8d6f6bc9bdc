#include "pos_sources/workbook/WorkbookTables.h"

#include <algorithm>
#include <set>

namespace tolvex::workbook {

namespace {

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

std::vector<std::string> workbookTableNames(const Workbook& workbook) {
    std::vector<std::string> names;
    for (const auto& sheet : workbook.sheets)
        names.push_back(sheet.name + "$");
    return names;
}

WorkbookSheet* sheetOfTable(Workbook& workbook, const std::string& tableName) {
    for (auto& sheet : workbook.sheets)
        if (sheet.name + "$" == tableName)
            return &sheet;
    return nullptr;
}

void writeSheetTable(WorkbookSheet& sheet, AnswerWriter& out) {
    const auto& cells = sheet.cells();
    std::size_t width = 0;
    for (const auto& cell : cells)
        width = std::max<std::size_t>(width, cell.column + 1);
    // Jet gives a sheet without cells one column, F1.
    width = std::max<std::size_t>(width, 1);

    auto at = cells.begin();
    std::vector<TableColumn> columns;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < width; ++i) {
        std::string name;
        if (at != cells.end() && at->row == 0 && at->column == i) {
            name = sheet.text(*at);
            ++at;
        }
        if (name.empty() || !seen.insert(lowered(name)).second) {
            name = "F" + std::to_string(i + 1);
            seen.insert(lowered(name));
        }
        columns.push_back({std::move(name), ColumnKind::Text});
    }
    out.tableHead(sheet.name + "$", columns);

    const std::uint32_t lastRow = cells.empty() ? 0 : cells.back().row;
    for (std::uint32_t row = 1; row <= lastRow; ++row) {
        std::size_t column = 0;
        for (; at != cells.end() && at->row == row; ++at) {
            for (; column < at->column; ++column)
                out.null();
            out.text(sheet.text(*at));
            ++column;
        }
        for (; column < width; ++column)
            out.null();
        out.endRow();
        out.alive();
    }
    out.tableEnd();
}

void HeldWorkbook::readTable(const std::string& name,
                             const std::function<void(const std::vector<TableColumn>&)>& onColumns,
                             const std::function<void(const TableRow&)>& onRow) {
    WorkbookSheet* sheet = sheetOfTable(workbook_, name);
    if (!sheet)
        throw TableReadError("no such sheet");
    // The same frames as from the reader program, passed on in this process.
    AnswerReader answer({{}, onColumns, onRow});
    AnswerWriter out([&](std::string_view bytes) {
        answer.feed(bytes);
        return true;
    });
    writeSheetTable(*sheet, out);
    if (!answer.complete())
        throw TableReadError("no whole table");
    // The engine has the rows now; the copy read from the file is no longer needed.
    sheet->clear();
}

} // namespace tolvex::workbook
