#pragma once

#include "WorkbookData.h"

#include <string>
#include <string_view>

namespace tolvex::workbook {

// An Office Open XML workbook (.xlsx): every worksheet's cells as text, in the workbook's
// sheet order; formula cells as the results stored with them. The package is opened with
// liborcus's zip reader and its parts are read with liborcus's XML parser; the meaning of
// the parts (workbook, relationships, shared strings, sheets) is read here, because
// liborcus 0.17's own spreadsheet import drops inline strings and the parts that a package
// names by absolute paths (as openpyxl and EPPlus write them). Throws WorkbookReadError.
Workbook readXlsxFile(const std::string& path);
Workbook readXlsxBytes(std::string_view bytes);

} // namespace tolvex::workbook
