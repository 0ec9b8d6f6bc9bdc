#pragma once

#include "core/FieldValue.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvex {

// A file that cannot be read as asked, with the text the caller reports.
struct TableReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a column's values are kept in the SQL engine. Currency is a Real that reads as its exact
// four-decimal text.
enum class ColumnKind : std::uint8_t {
    Integer = 1,
    Real = 2,
    Text = 3,
    Date = 4,
    Binary = 5,
    Currency = 6,
};

struct TableColumn {
    std::string name;
    ColumnKind kind = ColumnKind::Text;
};

// The values of one row in column order: text as UTF-8, whole numbers, reals, NULLs kept;
// binary columns carry their bytes as text.
using TableRow = std::vector<FieldValue>;

// Where a source hands on the tables it reads at the open, as they are read.
class TablesSink {
public:
    virtual ~TablesSink() = default;
    virtual void table(const std::string& name, const std::vector<TableColumn>& columns) = 0;
    // Columns added right of the table's, for the rows that follow; the rows before read NULL.
    virtual void widen(const std::vector<TableColumn>& columns) = 0;
    virtual void row(const TableRow& row) = 0;
    virtual void tableEnd() = 0;
    // Every table handed on so far is dropped: they come again from the start.
    virtual void restart() = 0;
};

// The tables of one file, as a file provider reads them. All throw TableReadError.
class TableSource {
public:
    virtual ~TableSource() = default;

    // The tables as the provider names them, in the file's order.
    virtual std::vector<std::string> tableNames() = 0;
    // Hands on the table's columns, then its rows one by one as they are read. A table that
    // fails midway throws after some rows were handed on.
    virtual void readTable(const std::string& name,
                           const std::function<void(const std::vector<TableColumn>&)>& onColumns,
                           const std::function<void(const TableRow&)>& onRow) = 0;
    // A source that reads tables at the open (a workbook's first sheet, read as the file is)
    // hands them to sink and answers every table's name; the others are read by name at
    // their first use. One that reads nothing at the open answers false.
    virtual bool readAtOpen(TablesSink& sink, std::vector<std::string>& names) {
        (void)sink;
        (void)names;
        return false;
    }
};

} // namespace tolvex
