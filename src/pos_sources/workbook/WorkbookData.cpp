#include "WorkbookData.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tolvex::workbook {

namespace {

// Past this, a sheet is more than any spreadsheet program holds: the file is lying.
constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;

void putNumber(std::string& out, std::uint64_t n) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((n >> (8 * i)) & 0xFF);
}

void putText(std::string& out, const std::string& text) {
    putNumber(out, text.size());
    out += text;
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t number() {
        if (bytes_.size() - at_ < 8)
            throw WorkbookReadError("cut workbook bytes");
        std::uint64_t n = 0;
        for (int i = 0; i < 8; ++i)
            n |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += 8;
        return n;
    }
    // A count of items that each take at least one byte more.
    std::size_t count() {
        std::uint64_t n = number();
        if (n > bytes_.size() - at_)
            throw WorkbookReadError("bad workbook bytes");
        return static_cast<std::size_t>(n);
    }
    std::string text() {
        std::size_t n = count();
        std::string out(bytes_.substr(at_, n));
        at_ += n;
        return out;
    }
    bool flag() {
        if (at_ >= bytes_.size())
            throw WorkbookReadError("cut workbook bytes");
        return bytes_[at_++] != 0;
    }
    bool done() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

} // namespace

std::string encodeWorkbook(const Workbook& workbook) {
    std::string out;
    putNumber(out, workbook.sheets.size());
    for (const auto& sheet : workbook.sheets) {
        putText(out, sheet.name);
        putNumber(out, sheet.rows.size());
        for (const auto& row : sheet.rows) {
            putNumber(out, row.size());
            for (const auto& cell : row) {
                out += cell ? '\1' : '\0';
                if (cell)
                    putText(out, *cell);
            }
        }
    }
    return out;
}

Workbook decodeWorkbook(std::string_view bytes) {
    Reader in(bytes);
    Workbook workbook;
    workbook.sheets.resize(in.count());
    for (auto& sheet : workbook.sheets) {
        sheet.name = in.text();
        sheet.rows.resize(in.count());
        for (auto& row : sheet.rows) {
            row.resize(in.count());
            for (auto& cell : row) {
                cell = in.flag() ? CellText(in.text()) : CellText();
            }
        }
    }
    if (!in.done())
        throw WorkbookReadError("bad workbook bytes");
    return workbook;
}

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
