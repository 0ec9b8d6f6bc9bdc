#pragma once

#include "WorkbookData.h"

#include <string>

namespace tolvex::workbook {

// An Excel 97-2003 (BIFF8) or Excel 5.0/95 (BIFF5) workbook read through FreeXL: every
// worksheet's cells as text; formula cells as the results stored with them, read from the
// workbook's records. An encrypted workbook is refused. Throws WorkbookReadError.
Workbook readXlsFile(const std::string& path);

} // namespace tolvex::workbook
