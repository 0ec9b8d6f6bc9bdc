#include "WorkbookData.h"

#include <cmath>
#include <cstdio>

namespace tolvex::workbook {

namespace {

// Past this, a sheet is more than any spreadsheet program holds: the file is lying.
constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;

} // namespace

void WorkbookSheet::set(std::size_t row, std::size_t column, CellText value) {
    if (row >= kMaxRows || column >= kMaxColumns)
        throw WorkbookReadError("cell outside the sheet");
    if (!value && row >= rows.size())
        return;
    if (row >= rows.size())
        rows.resize(row + 1);
    auto& cells = rows[row];
    if (column >= cells.size()) {
        if (!value)
            return;
        cells.resize(column + 1);
    }
    cells[column] = std::move(value);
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
