#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::workbook {

// A cell as the shop sees it, read as text; nullopt for an empty cell.
using CellText = std::optional<std::string>;

// One worksheet's cells from A1 on, each row as long as its last cell.
struct WorkbookSheet {
    std::string name;
    std::vector<std::vector<CellText>> rows;

    void set(std::size_t row, std::size_t column, CellText value);
};

// The worksheets of a workbook in the workbook's own order.
struct Workbook {
    std::vector<WorkbookSheet> sheets;
};

// The file is not a workbook this reader knows, is damaged or is protected by a password.
struct WorkbookReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A workbook as bytes and back, for a reader that runs in a child process. Decoding throws
// WorkbookReadError on bytes that are not a whole encoded workbook.
std::string encodeWorkbook(const Workbook& workbook);
Workbook decodeWorkbook(std::string_view bytes);

// Text of a number cell: whole numbers as their digits, other numbers with up to 15
// significant digits as a spreadsheet's general format shows them.
std::string numberText(double value);
std::string dateTimeText(int year, int month, int day, int hour, int minute, double second);
inline std::string booleanText(bool value) {
    return value ? "TRUE" : "FALSE";
}

} // namespace tolvex::workbook
