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

// Column i of a table, named by its header cell; an empty or repeated header gives "F" and
// the column's number.
TableColumn textColumn(std::size_t i, std::string_view header, std::set<std::string>& seen) {
    std::string name(header);
    if (name.empty() || !seen.insert(lowered(name)).second) {
        name = "F" + std::to_string(i + 1);
        seen.insert(lowered(name));
    }
    return {std::move(name), ColumnKind::Text};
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
        std::string_view header;
        if (at != cells.end() && at->row == 0 && at->column == i) {
            header = sheet.text(*at);
            ++at;
        }
        columns.push_back(textColumn(i, header, seen));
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

void TableStreamer::beginSheet(std::string_view name) {
    endSheet();
    budget_.sheet(name);
    names_.push_back(std::string(name) + "$");
    // Only the first sheet, the one the fill reads, goes out at the open; the others are
    // read by name when a statement first uses them, as a sheet nobody reads may be huge.
    inSheet_ = names_.size() == 1;
    headSent_ = haveCell_ = false;
    row_ = lastRow_ = column_ = 0;
    width_ = 0;
    header_.clear();
    cells_.clear();
    headerText_.clear();
    text_.clear();
    seen_.clear();
}

void TableStreamer::cell(std::uint32_t row, std::uint32_t column, std::string_view text) {
    if (names_.empty())
        beginSheet({});
    if (column >= kReadColumns)
        return;
    budget_.cell(row, text);
    if (!inSheet_)
        return;
    if (haveCell_) {
        if (row < row_ || (row == row_ && column <= column_))
            throw CellsOutOfOrder{};
        if (row != row_)
            endRow();
    }
    haveCell_ = true;
    row_ = row;
    column_ = column;
    std::string& into = row == 0 ? headerText_ : text_;
    (row == 0 ? header_ : cells_).push_back({column, into.size(), text.size()});
    into.append(text);
}

void TableStreamer::sendHead(std::size_t width) {
    std::vector<TableColumn> columns;
    auto at = header_.begin();
    for (std::size_t i = 0; i < width; ++i) {
        std::string_view header;
        if (at != header_.end() && at->column == i) {
            header = std::string_view(headerText_).substr(at->offset, at->length);
            ++at;
        }
        columns.push_back(textColumn(i, header, seen_));
    }
    out_.tableHead(names_.back(), columns);
    width_ = width;
    headSent_ = true;
}

void TableStreamer::endRow() {
    // The header row waits for the first row below it: together they give the head.
    if (row_ == 0 || cells_.empty())
        return;
    const std::size_t width = cells_.back().column + 1;
    if (!headSent_) {
        sendHead(std::max<std::size_t>(width, header_.empty() ? 0 : header_.back().column + 1));
    } else if (width > width_) {
        std::vector<TableColumn> added;
        for (std::size_t i = width_; i < width; ++i)
            added.push_back(textColumn(i, {}, seen_));
        out_.widen(added);
        width_ = width;
    }
    for (; lastRow_ + 1 < row_; ++lastRow_) {
        for (std::size_t i = 0; i < width_; ++i)
            out_.null();
        out_.endRow();
        out_.alive();
    }
    std::size_t column = 0;
    for (const RowCell& cell : cells_) {
        for (; column < cell.column; ++column)
            out_.null();
        out_.text(std::string_view(text_).substr(cell.offset, cell.length));
        ++column;
    }
    for (; column < width_; ++column)
        out_.null();
    out_.endRow();
    out_.alive();
    lastRow_ = row_;
    cells_.clear();
    text_.clear();
}

void TableStreamer::endSheet() {
    if (!inSheet_)
        return;
    if (haveCell_)
        endRow();
    // Jet gives a sheet without cells one column, F1.
    if (!headSent_)
        sendHead(std::max<std::size_t>(header_.empty() ? 0 : header_.back().column + 1, 1));
    out_.tableEnd();
    inSheet_ = false;
}

std::vector<std::string> TableStreamer::finish() {
    endSheet();
    return std::move(names_);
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
