#pragma once

#include "pos_sources/workbook/WorkbookData.h"

#include <string>

namespace tolvex::workbook {

// An Excel 97-2003 (BIFF8) or Excel 5.0/95 (BIFF5) workbook: every worksheet's cells as
// text, read from the workbook stream's records; formula cells as the results stored with
// them. An encrypted workbook is refused. Throws WorkbookReadError.
Workbook readXlsFile(const std::string& path);
void readXlsFile(const std::string& path, CellSink& sink);

} // namespace tolvex::workbook
