#pragma once

#include "core/FieldValue.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvex::jet {

// A file that cannot be read as asked, with the text the caller reports.
struct JetReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a column's values are kept in the SQL engine.
enum class ColumnKind : std::uint8_t { Integer = 1, Real = 2, Text = 3, Date = 4, Binary = 5 };

struct JetColumn {
    std::string name;
    ColumnKind kind = ColumnKind::Text;
};

// The values of one table as read: Text as UTF-8, Long/Integer/Byte as whole numbers,
// Single/Double/Currency/Decimal as reals, Yes/No as -1/0, Date/Time as
// "yyyy-mm-dd hh:nn:ss" text, Binary as its bytes; NULLs kept.
using JetRow = std::vector<FieldValue>;

} // namespace tolvex::jet
