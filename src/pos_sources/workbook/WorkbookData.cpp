#include "WorkbookData.h"

#include <cctype>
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

// An encoded item: row, column, text length (32 bits each, least significant byte first), then
// the text. A row of kSheetItem begins a sheet; its text is the sheet's name.
constexpr std::uint32_t kSheetItem = 0xFFFFFFFF;

void putNumber(std::string& out, std::uint32_t n) {
    const char bytes[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                           static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
    out.append(bytes, 4);
}

std::uint32_t getNumber(std::string_view bytes, std::size_t at) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i)
        n = (n << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return n;
}

} // namespace

void CellBudget::beginSheet(std::size_t nameSize) {
    bytes_ += sizeof(WorkbookSheet) + nameSize;
    rows_ = 0;
    lastRow_ = 0;
    width_ = 0;
    if (bytes_ > kMaxCellBytes)
        throw WorkbookReadError("more cells than a workbook reader holds");
}

void CellBudget::cell(std::uint32_t row, std::uint32_t column, std::size_t textSize) {
    if (column >= kReadColumns)
        return;
    // Rows and cells grow by doubling: count what they may come to.
    if (row >= rows_) {
        bytes_ += 2 * (row + 1 - rows_) * sizeof(std::vector<CellText>);
        rows_ = row + 1;
    }
    if (row != lastRow_)
        width_ = 0;
    lastRow_ = row;
    if (column >= width_) {
        bytes_ += 2 * (column + 1 - width_) * sizeof(CellText);
        width_ = column + 1;
    }
    if (textSize >= sizeof(std::string) - sizeof(std::size_t))
        bytes_ += textSize + 1;
    if (bytes_ > kMaxCellBytes)
        throw WorkbookReadError("more cells than a workbook reader holds");
}

void WorkbookBuilder::beginSheet(std::string_view name) {
    budget_.beginSheet(name.size());
    workbook_.sheets.push_back({std::string(name), {}});
}

void WorkbookBuilder::cell(std::uint32_t row, std::uint32_t column, std::string_view text) {
    if (workbook_.sheets.empty())
        beginSheet({});
    budget_.cell(row, column, text.size());
    workbook_.sheets.back().set(row, column, CellText(std::in_place, text));
}

void WorkbookEncoder::item(std::uint32_t row, std::uint32_t column, std::string_view text) {
    putNumber(bytes_, row);
    putNumber(bytes_, column);
    putNumber(bytes_, static_cast<std::uint32_t>(text.size()));
    bytes_.append(text);
}

void WorkbookEncoder::beginSheet(std::string_view name) {
    budget_.beginSheet(name.size());
    item(kSheetItem, 0, name);
}

void WorkbookEncoder::cell(std::uint32_t row, std::uint32_t column, std::string_view text) {
    if (row == kSheetItem || column >= kReadColumns)
        return;
    budget_.cell(row, column, text.size());
    item(row, column, text);
}

Workbook decodeWorkbook(std::string_view bytes) {
    Workbook workbook;
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes.size() - at < 12)
            throw WorkbookReadError("cut workbook bytes");
        const std::uint32_t row = getNumber(bytes, at);
        const std::uint32_t column = getNumber(bytes, at + 4);
        const std::size_t length = getNumber(bytes, at + 8);
        at += 12;
        if (length > bytes.size() - at)
            throw WorkbookReadError("cut workbook bytes");
        const std::string_view text = bytes.substr(at, length);
        at += length;
        if (row == kSheetItem)
            workbook.sheets.push_back({std::string(text), {}});
        else if (workbook.sheets.empty())
            throw WorkbookReadError("bad workbook bytes");
        else
            workbook.sheets.back().set(row, column, CellText(std::in_place, text));
    }
    return workbook;
}

void WorkbookSheet::set(std::size_t row, std::size_t column, CellText value) {
    if (row >= kMaxRows)
        throw WorkbookReadError("cell outside the sheet");
    if (column >= kReadColumns)
        return;
    if (!value && row >= rows.size())
        return;
    if (row >= rows.size()) {
        rows.resize(row + 1);
        // Rows are mostly as wide as the one before.
        if (row > 0)
            rows[row].reserve(rows[row - 1].size());
    }
    auto& cells = rows[row];
    if (column >= cells.size()) {
        if (!value)
            return;
        cells.resize(column + 1);
    }
    cells[column] = std::move(value);
}

namespace {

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
    if (unit < 0x80 && !high_) {
        out_ += static_cast<char>(unit);
    } else if (unit >= 0xD800 && unit < 0xDC00) {
        finish();
        high_ = unit;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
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
    ends_.push_back(text_.size());
}

std::string_view TextTable::operator[](std::size_t index) const {
    const std::size_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(start, ends_[index] - start);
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

NumberShape builtInFormatShape(unsigned formatId) {
    if (formatId >= 14 && formatId <= 17)
        return NumberShape::Date;
    if (formatId == 22)
        return NumberShape::DateTime;
    if ((formatId >= 18 && formatId <= 21) || (formatId >= 45 && formatId <= 47))
        return NumberShape::Time;
    return NumberShape::Number;
}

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
    return month ? NumberShape::Date : NumberShape::Number;
}

std::string numberCellText(double value, NumberShape shape, bool date1904) {
    // Excel shows no date before its epoch or after 9999-12-31.
    constexpr double kLastSerial = 2958466.0;
    if (shape == NumberShape::Number || !std::isfinite(value) || value < 0 || value >= kLastSerial)
        return numberText(value);
    const auto seconds = static_cast<std::int64_t>(std::llround(value * 86400.0));
    std::int64_t serial = seconds / 86400;
    const std::int64_t daySeconds = seconds % 86400;
    char buffer[64];
    if (shape == NumberShape::Time) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(daySeconds / 3600),
                      static_cast<int>(daySeconds / 60 % 60), static_cast<int>(daySeconds % 60));
        return buffer;
    }
    if (shape == NumberShape::Date)
        serial = static_cast<std::int64_t>(std::floor(value));
    int year = 1900, month = 2, day = 29;
    // The 1900 system counts a 29 February 1900 that never was, as Lotus 1-2-3 did.
    if (date1904 || serial != 60) {
        using namespace std::chrono;
        const sys_days epoch =
            date1904 ? sys_days(1904y / January / 1) : sys_days(1899y / December / 31);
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
