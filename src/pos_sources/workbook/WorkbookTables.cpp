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

// A header cell as a column name: SQL text cannot carry a NUL (Excel stores one as "_x0000_").
std::string headerName(std::string_view header) {
    std::string name;
    name.reserve(header.size());
    for (char c : header)
        if (c != '\0')
            name.push_back(c);
    return name;
}

// The name of column i whose header is empty or repeated: "F" and the column's number, unless
// a header or an earlier column took that name (names compare without regard to case).
TableColumn generatedColumn(std::size_t i, std::set<std::string>& seen) {
    const std::string base = "F" + std::to_string(i + 1);
    std::string name = base;
    for (unsigned n = 1; !seen.insert(lowered(name)).second; ++n)
        name = base + "_" + std::to_string(n);
    return {std::move(name), ColumnKind::Text};
}

// The columns named by a header row: each header that is not empty and not a repeat keeps
// its name; the others get names that none of those holds.
std::vector<TableColumn> headColumns(const std::vector<std::string_view>& headers,
                                     std::set<std::string>& seen) {
    std::vector<TableColumn> columns(headers.size());
    std::vector<bool> named(headers.size(), false);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        std::string name = headerName(headers[i]);
        if (!name.empty() && seen.insert(lowered(name)).second) {
            columns[i] = {std::move(name), ColumnKind::Text};
            named[i] = true;
        }
    }
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (!named[i])
            columns[i] = generatedColumn(i, seen);
    return columns;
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
    std::vector<std::string_view> headers(width);
    for (; at != cells.end() && at->row == 0; ++at)
        headers[at->column] = sheet.text(*at);
    std::set<std::string> seen;
    out.tableHead(sheet.name + "$", headColumns(headers, seen));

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
    std::vector<std::string_view> headers(width);
    for (const RowCell& cell : header_)
        if (cell.column < width)
            headers[cell.column] = std::string_view(headerText_).substr(cell.offset, cell.length);
    out_.tableHead(names_.back(), headColumns(headers, seen_));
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
            added.push_back(generatedColumn(i, seen_));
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
