#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::workbook {

// A cell as the shop sees it, read as text; nullopt for an empty cell.
using CellText = std::optional<std::string>;

// One worksheet's cells from A1 on. The readers set cells in any order, a later value of a
// cell replacing an earlier one; the texts share one block, so a cell costs no allocation
// of its own.
class WorkbookSheet {
public:
    struct Cell {
        std::uint32_t row;
        std::uint32_t column;
        std::uint32_t offset; // into the text block
        std::uint32_t length; // kEmpty for an emptied cell
    };
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    WorkbookSheet() = default;
    // A sheet of the given rows of cells (tests and in-memory workbooks).
    WorkbookSheet(std::string name, const std::vector<std::vector<CellText>>& rows);

    std::string name;

    void set(std::size_t row, std::size_t column, const CellText& value);
    void setText(std::size_t row, std::size_t column, std::string_view text);
    void setEmpty(std::size_t row, std::size_t column);

    // The cells with a value, by row then column, each cell once with its last value.
    const std::vector<Cell>& cells();
    std::string_view text(const Cell& cell) const {
        return {text_.data() + cell.offset, cell.length};
    }
    // Frees the cells.
    void clear();

private:
    void add(std::size_t row, std::size_t column, std::uint32_t offset, std::uint32_t length);

    std::vector<Cell> cells_;
    std::string text_;
    bool ordered_ = true;
};

// The worksheets of a workbook in the workbook's own order.
struct Workbook {
    std::vector<WorkbookSheet> sheets;
};

// The file is not a workbook this reader knows, is damaged or is protected by a password.
struct WorkbookReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Called now and then while cells are set, so that a long read can show it is getting on.
void setCellProgress(std::function<void()> progress);

// Text of a number cell: whole numbers as their digits, other numbers with up to 15
// significant digits as a spreadsheet's general format shows them.
std::string numberText(double value);
std::string dateTimeText(int year, int month, int day, int hour, int minute, double second);
inline std::string booleanText(bool value) {
    return value ? "TRUE" : "FALSE";
}

} // namespace tolvex::workbook
