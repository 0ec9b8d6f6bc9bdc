/*
 * Holds the cells of workbooks as readers produce them and turns raw cell values into the text a
 * cell shows. A WorkbookSheet appends each text to one shared string and records a small Cell of
 * row, column, offset and length, noting whether cells still arrive in row-then-column order;
 * cells() sorts and removes replaced values only when they did not. WorkbookBuilder is the sink
 * readers feed: each cell is first charged to a CellBudget, which throws past a row or byte bound,
 * then stored. One process-wide callback, called every 65536 cells added to a sheet, reports
 * progress.
 */
#include "pos_sources/workbook/WorkbookData.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tolvex::workbook {

namespace {

// Past this, a sheet is more than any spreadsheet program holds: the file is lying.
constexpr std::size_t kMaxRows = 1048576;
// What the cells read from one workbook may take; a member export takes a few megabytes.
constexpr std::size_t kMaxCellBytes = std::size_t(384) << 20;

// A function-local static so the callback exists at its first use; an empty function means no
// progress is reported.
std::function<void()>& cellProgress() {
    static std::function<void()> progress;
    return progress;
}

} // namespace

// A nullopt cell adds nothing, so an empty cell leaves no entry at all.
WorkbookSheet::WorkbookSheet(std::string sheetName, const std::vector<std::vector<CellText>>& rows)
    : name(std::move(sheetName)) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c])
                setText(r, c, *rows[r][c]);
}

void WorkbookSheet::add(std::size_t row, std::size_t column, std::uint32_t offset,
                        std::uint32_t length) {
    // Checked for every entry, emptied ones included, so a row index always fits the 32-bit field.
    if (row >= kMaxRows)
        throw WorkbookReadError("cell outside the sheet");
    const Cell cell{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), offset,
                    length};
    // Once false, ordered_ stays false until cells() sorts; a repeated position also clears it,
    // e.g. (0,1) after (0,1), so that the later value can win.
    if (!cells_.empty() && ordered_) {
        const Cell& last = cells_.back();
        ordered_ = last.row < cell.row || (last.row == cell.row && last.column < cell.column);
    }
    cells_.push_back(cell);
    // Fires when the count reaches a multiple of 65536.
    if ((cells_.size() & 0xFFFF) == 0 && cellProgress())
        cellProgress()();
}

void WorkbookSheet::setText(std::size_t row, std::size_t column, std::string_view value) {
    // Columns from 255 on are dropped without a word, as Jet's provider never shows them.
    if (column >= kReadColumns)
        return;
    // The offsets are 32 bits: a sheet of more text than that is no member list.
    if (text_.size() + value.size() >= kEmpty)
        throw WorkbookReadError("too much text in one sheet");
    // The text stays below kEmpty bytes, so neither an offset nor a length can equal the
    // emptied-cell marker.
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
    if (cells_.empty() || column >= kReadColumns)
        return;
    // Example: after (3,2) has been set in order, an empty (3,5) is dropped, while an empty (1,0)
    // is kept and makes the cells unordered.
    const Cell& last = cells_.back();
    if (ordered_ && (last.row < row || (last.row == row && last.column < column)))
        return;
    // The marker length kEmpty with offset 0 records the emptying; cells() later removes it
    // together with any value it replaced.
    add(row, column, 0, kEmpty);
}

const std::vector<WorkbookSheet::Cell>& WorkbookSheet::cells() {
    if (!ordered_) {
        // Stable: of two values of a cell, the later stays last.
        std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) {
            // A stable sort keeps entries of one position in the order set, so the last of each
            // run is the latest value.
            return a.row < b.row || (a.row == b.row && a.column < b.column);
        });
        std::size_t kept = 0;
        // Keeps only the last entry of each run of equal row and column.
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            if (i + 1 < cells_.size() && cells_[i + 1].row == cells_[i].row &&
                cells_[i + 1].column == cells_[i].column)
                continue;
            cells_[kept++] = cells_[i];
        }
        cells_.resize(kept);
        // Removed after the dedup: setting (0,0) to "a" and then emptying it leaves no cell at
        // (0,0).
        std::erase_if(cells_, [](const Cell& c) { return c.length == kEmpty; });
        ordered_ = true;
    }
    return cells_;
}

// Rows with no cells stay empty vectors; within a row the gaps before a cell are nullopt, and
// since cells come by column each row ends at its last cell.
std::vector<std::vector<CellText>> WorkbookSheet::rows() {
    std::vector<std::vector<CellText>> grid;
    for (const Cell& cell : cells()) {
        if (cell.row >= grid.size())
            grid.resize(cell.row + 1);
        auto& row = grid[cell.row];
        row.resize(cell.column + 1);
        row[cell.column] = std::string(text(cell));
    }
    return grid;
}

void WorkbookSheet::clear() {
    cells_ = {};
    text_ = {};
    // An empty sheet is in order, so the next adds are checked against each other again.
    ordered_ = true;
}

void setCellProgress(std::function<void()> progress) {
    cellProgress() = std::move(progress);
}

void reportCellProgress() {
    if (cellProgress())
        cellProgress()();
}

void CellBudget::sheet(std::string_view name) {
    // A sheet is charged its object size and its name's bytes before any cell arrives.
    bytes_ += sizeof(WorkbookSheet) + name.size();
}

void CellBudget::cell(std::size_t row, std::string_view text) {
    if (row >= kMaxRows)
        throw WorkbookReadError("cell outside the sheet");
    // A held sheet's cells grow by doubling: count what they may come to.
    bytes_ += 2 * sizeof(WorkbookSheet::Cell) + text.size();
    if (bytes_ > kMaxCellBytes)
        throw WorkbookReadError("more cells than a workbook reader holds");
}

void WorkbookBuilder::beginSheet(std::string_view name) {
    workbook_.sheets.emplace_back();
    workbook_.sheets.back().name = name;
    budget_.sheet(name);
}

void WorkbookBuilder::cell(std::uint32_t row, std::uint32_t column, std::string_view text) {
    // A reader that sends a cell before any sheet gets one unnamed sheet.
    if (workbook_.sheets.empty())
        beginSheet({});
    // Checked before the budget, so a cell right of the read columns costs nothing.
    if (column >= kReadColumns)
        return;
    budget_.cell(row, text);
    workbook_.sheets.back().setText(row, column, text);
}

namespace {

// One to four bytes by the code point's range; e.g. U+00E9 gives 0xC3 0xA9.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

void Utf16Appender::push(std::uint32_t unit) {
    // The ASCII shortcut applies only with no high surrogate waiting; otherwise the last branch's
    // finish() first writes U+FFFD for it.
    if (unit < 0x80 && !high_) {
        out_ += static_cast<char>(unit);
    } else if (unit >= 0xD800 && unit < 0xDC00) {
        finish();
        high_ = unit;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
        // Example: D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A low surrogate
        // with nothing waiting becomes U+FFFD.
        appendUtf8(out_, high_ ? 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
        high_ = 0;
    } else {
        finish();
        appendUtf8(out_, unit);
    }
}

void Utf16Appender::finish() {
    if (high_)
        appendUtf8(out_, 0xFFFD);
    high_ = 0;
}

void TextTable::close() {
    // Text i runs from the end of text i-1 (0 for the first) to ends_[i].
    ends_.push_back(text_.size());
}

std::string_view TextTable::operator[](std::size_t index) const {
    const std::size_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(start, ends_[index] - start);
}

std::string numberText(double value) {
    // NaN and infinities show as Excel's "#NUM!".
    if (!std::isfinite(value))
        return "#NUM!";
    char buffer[64];
    // Whole numbers a double holds exactly come out as digits, never with an exponent.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        // (A negative zero is a zero.)
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr;
        // A negative zero casts to 0 and shows as "0".
        return std::string(buffer, end);
    }
    // %.15G drops trailing zeros and uses an exponent from 1e15 on: 0.1 gives "0.1", 1e20 gives
    // "1E+20".
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    return buffer;
}

NumberShape builtInFormatShape(unsigned formatId) {
    if (formatId >= 14 && formatId <= 17)
        return NumberShape::Date;
    if (formatId == 22)
        return NumberShape::DateTime;
    if ((formatId >= 18 && formatId <= 21) || (formatId >= 45 && formatId <= 47))
        return NumberShape::Time;
    return NumberShape::Number;
}

// Example: "mm/dd/yyyy" is Date, "h:mm" Time, "[h]:mm:ss" Time, "mmm" Date, "[Red]0.00" Number;
// only the letters y, m, d, h and s outside quotes, escapes and brackets count.
NumberShape formatCodeShape(std::string_view code) {
    bool year = false, month = false, day = false, hour = false, second = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
        if (c == ';')
            break; // the first section decides
        if (c == '"') {
            std::size_t end = code.find('"', i + 1);
            i = end == std::string_view::npos ? code.size() : end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i; // the next character is shown, padded or repeated as it stands
        } else if (c == '[') {
            std::size_t end = code.find(']', i + 1);
            std::string_view inside =
                code.substr(i + 1, (end == std::string_view::npos ? code.size() : end) - i - 1);
            // Elapsed time: [h], [mm], [ss]; anything else is a colour, condition or locale.
            if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string_view::npos) {
                // Only a bracket of one letter repeated, like [hh] or [ss], names an elapsed unit;
                // [Red] or a locale is skipped whole.
                char unit = static_cast<char>(std::tolower(static_cast<unsigned char>(inside[0])));
                hour = hour || unit == 'h';
                month = month || unit == 'm';
                second = second || unit == 's';
            }
            i = end == std::string_view::npos ? code.size() : end;
        } else {
            year = year || c == 'y';
            month = month || c == 'm';
            day = day || c == 'd';
            hour = hour || c == 'h';
            second = second || c == 's';
        }
    }
    bool date = year || day;
    bool time = hour || second;
    if (date && time)
        return NumberShape::DateTime;
    if (date)
        return NumberShape::Date;
    if (time)
        return NumberShape::Time; // "m" beside "h" or "s" is minutes
    // A lone "m" is a month; beside "h" or "s" it is minutes, and the time branch has already
    // returned.
    return month ? NumberShape::Date : NumberShape::Number;
}

std::string numberCellText(double value, NumberShape shape, bool date1904) {
    // Excel shows no date before its epoch or after 9999-12-31.
    constexpr double kLastSerial = 2958466.0;
    // Negative, non-finite and too-large values fall back to plain number text, as does every
    // Number shape.
    if (shape == NumberShape::Number || !std::isfinite(value) || value < 0 || value >= kLastSerial)
        return numberText(value);
    // Rounded to the nearest second first, so 0.9999999 of a day shows as the next day's 00:00:00
    // rather than 23:59:59.
    const auto seconds = static_cast<std::int64_t>(std::llround(value * 86400.0));
    std::int64_t serial = seconds / 86400;
    const std::int64_t daySeconds = seconds % 86400;
    char buffer[64];
    // A time keeps only the part within the day: 1.5 gives "12:00:00".
    if (shape == NumberShape::Time) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(daySeconds / 3600),
                      static_cast<int>(daySeconds / 60 % 60), static_cast<int>(daySeconds % 60));
        return buffer;
    }
    // A plain date takes the floor of the value itself, so rounding up to the next second never
    // moves it to the next day.
    if (shape == NumberShape::Date)
        serial = static_cast<std::int64_t>(std::floor(value));
    // Serial 60 in the 1900 system keeps this default, the 29 February 1900 that Excel shows.
    int year = 1900, month = 2, day = 29;
    // The 1900 system counts a 29 February 1900 that never was, as Lotus 1-2-3 did.
    if (date1904 || serial != 60) {
        using namespace std::chrono;
        const sys_days epoch =
            date1904 ? sys_days(1904y / January / 1) : sys_days(1899y / December / 31);
        // Past serial 60 one day is taken off for that day: serial 61 becomes offset 60, the day
        // after 28 February 1900.
        const std::int64_t offset = !date1904 && serial > 60 ? serial - 1 : serial;
        const year_month_day date(epoch + days(offset));
        year = static_cast<int>(date.year());
        month = static_cast<int>(static_cast<unsigned>(date.month()));
        day = static_cast<int>(static_cast<unsigned>(date.day()));
    }
    if (shape == NumberShape::Date)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                      static_cast<int>(daySeconds / 3600), static_cast<int>(daySeconds / 60 % 60),
                      static_cast<int>(daySeconds % 60));
    return buffer;
}

} // namespace tolvex::workbook
