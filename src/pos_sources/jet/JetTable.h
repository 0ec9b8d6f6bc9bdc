#pragma once

#include "FieldValue.h"

#include <string>
#include <vector>

namespace tolvex::jet {

// How a column's values are kept in the SQL engine.
enum class ColumnKind : std::uint8_t { Integer = 1, Real = 2, Text = 3, Date = 4, Binary = 5 };

struct JetColumn {
    std::string name;
    ColumnKind kind = ColumnKind::Text;
};

// One table of the file as read: Text as UTF-8, Long/Integer/Byte as whole numbers,
// Single/Double/Currency/Decimal as reals, Yes/No as -1/0, Date/Time as
// "yyyy-mm-dd hh:nn:ss" text, Binary as its bytes; NULLs kept.
struct JetTable {
    std::string name;
    std::vector<JetColumn> columns;
    std::vector<std::vector<FieldValue>> rows;
};

} // namespace tolvex::jet
