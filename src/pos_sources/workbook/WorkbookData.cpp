#include "WorkbookData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tolvex::workbook {

namespace {

// Past this, a sheet is more than any spreadsheet program holds: the file is lying.
constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;

std::function<void()>& cellProgress() {
    static std::function<void()> progress;
    return progress;
}

} // namespace

WorkbookSheet::WorkbookSheet(std::string sheetName, const std::vector<std::vector<CellText>>& rows)
    : name(std::move(sheetName)) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c])
                setText(r, c, *rows[r][c]);
}

void WorkbookSheet::add(std::size_t row, std::size_t column, std::uint32_t offset,
                        std::uint32_t length) {
    if (row >= kMaxRows || column >= kMaxColumns)
        throw WorkbookReadError("cell outside the sheet");
    const Cell cell{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), offset,
                    length};
    if (!cells_.empty() && ordered_) {
        const Cell& last = cells_.back();
        ordered_ = last.row < cell.row || (last.row == cell.row && last.column < cell.column);
    }
    cells_.push_back(cell);
    if ((cells_.size() & 0xFFFF) == 0 && cellProgress())
        cellProgress()();
}

void WorkbookSheet::setText(std::size_t row, std::size_t column, std::string_view value) {
    // The offsets are 32 bits: a sheet of more text than that is no member list.
    if (text_.size() + value.size() >= kEmpty)
        throw WorkbookReadError("too much text in one sheet");
    const auto offset = static_cast<std::uint32_t>(text_.size());
    text_.append(value);
    add(row, column, offset, static_cast<std::uint32_t>(value.size()));
}

void WorkbookSheet::set(std::size_t row, std::size_t column, const CellText& value) {
    if (value)
        setText(row, column, *value);
    else
        setEmpty(row, column);
}

void WorkbookSheet::setEmpty(std::size_t row, std::size_t column) {
    // An empty cell matters only where it may replace a value: not past the last cell set.
    if (cells_.empty())
        return;
    const Cell& last = cells_.back();
    if (ordered_ && (last.row < row || (last.row == row && last.column < column)))
        return;
    add(row, column, 0, kEmpty);
}

const std::vector<WorkbookSheet::Cell>& WorkbookSheet::cells() {
    if (!ordered_) {
        // Stable: of two values of a cell, the later stays last.
        std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) {
            return a.row < b.row || (a.row == b.row && a.column < b.column);
        });
        std::size_t kept = 0;
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            if (i + 1 < cells_.size() && cells_[i + 1].row == cells_[i].row &&
                cells_[i + 1].column == cells_[i].column)
                continue;
            cells_[kept++] = cells_[i];
        }
        cells_.resize(kept);
        std::erase_if(cells_, [](const Cell& c) { return c.length == kEmpty; });
        ordered_ = true;
    }
    return cells_;
}

void WorkbookSheet::clear() {
    cells_ = {};
    text_ = {};
    ordered_ = true;
}

void setCellProgress(std::function<void()> progress) {
    cellProgress() = std::move(progress);
}

std::string numberText(double value) {
    if (!std::isfinite(value))
        return "#NUM!";
    char buffer[64];
    // Whole numbers a double holds exactly come out as digits, never with an exponent.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        if (std::string(buffer) == "-0")
            return "0";
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    return buffer;
}

std::string dateTimeText(int year, int month, int day, int hour, int minute, double second) {
    char buffer[64];
    int wholeSecond = static_cast<int>(std::lround(second));
    if (hour == 0 && minute == 0 && wholeSecond == 0)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                      hour, minute, wholeSecond);
    return buffer;
}

} // namespace tolvex::workbook
