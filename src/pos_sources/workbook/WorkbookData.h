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

// Jet's Excel provider reads the columns A to IU; cells right of them are left out.
inline constexpr std::size_t kReadColumns = 255;

// One worksheet's cells from A1 on. The readers set cells in any order, a later value of a
// cell replacing an earlier one; the texts share one block, so a cell costs no allocation
// of its own. Cells right of kReadColumns are left out.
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
    // The cells as rows from A1 on, each as long as its last cell (for a look from the tests).
    std::vector<std::vector<CellText>> rows();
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

// Where a reader hands its cells, sheet by sheet in the workbook's order; the text lives only
// for the call. Rows and columns count from 0; cells right of kReadColumns never arrive.
class CellSink {
public:
    virtual ~CellSink() = default;
    virtual void beginSheet(std::string_view name) = 0;
    virtual void cell(std::uint32_t row, std::uint32_t column, std::string_view text) = 0;
};

// What a workbook's cells may come to, counted as a reader hands them on: past a bound no
// genuine member export comes near, the workbook is refused (WorkbookReadError) rather than
// held or sent.
class CellBudget {
public:
    void sheet(std::string_view name);
    void cell(std::size_t row, std::string_view text);

private:
    std::size_t bytes_ = 0;
};

// Builds a Workbook from a reader's cells, within the bound of CellBudget.
class WorkbookBuilder final : public CellSink {
public:
    void beginSheet(std::string_view name) override;
    void cell(std::uint32_t row, std::uint32_t column, std::string_view text) override;
    Workbook take() { return std::move(workbook_); }

private:
    Workbook workbook_;
    CellBudget budget_;
};

// UTF-16 code units appended to UTF-8 text; a lone surrogate becomes U+FFFD.
class Utf16Appender {
public:
    explicit Utf16Appender(std::string& out) : out_(out) {}
    ~Utf16Appender() { finish(); }
    void push(std::uint32_t unit);
    // Ends a run of units (a high surrogate still waiting becomes U+FFFD).
    void finish();

private:
    std::string& out_;
    std::uint32_t high_ = 0;
};

// Texts kept one after another in one block, found by their number.
class TextTable {
public:
    std::string& open() { return text_; } // append the next text here, then close()
    void close();
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t index) const;

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

// Called now and then while cells are set and while a reader unpacks and parses, so that a
// long read can show it is getting on.
void setCellProgress(std::function<void()> progress);
// Calls that progress (readers, at a cheap step of their own work).
void reportCellProgress();

// Text of a number cell: whole numbers as their digits, other numbers with up to 15
// significant digits as a spreadsheet's general format shows them.
std::string numberText(double value);

// How a cell's number format shows its number.
enum class NumberShape { Number, Date, DateTime, Time };
// The built-in formats that both file formats share: 14-17 dates, 22 date and time, 18-21 and
// 45-47 times.
NumberShape builtInFormatShape(unsigned formatId);
// A format code's shape by its date and time tokens outside quoted text, escapes and
// bracketed colours or locales (elapsed [h], [m], [s] count as time).
NumberShape formatCodeShape(std::string_view code);
// A number cell as text: dates as "yyyy-mm-dd", dates with time as "yyyy-mm-dd hh:mm:ss",
// times as "hh:mm:ss", from the workbook's 1900 (or 1904) date system.
std::string numberCellText(double value, NumberShape shape, bool date1904);
inline std::string booleanText(bool value) {
    return value ? "TRUE" : "FALSE";
}

} // namespace tolvex::workbook
