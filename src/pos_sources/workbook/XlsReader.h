#pragma once

#include "WorkbookData.h"

#include <string>

namespace tolvex::workbook {

// An Excel 97-2003 (BIFF8) or Excel 5.0/95 (BIFF5) workbook: every worksheet's cells as
// text, read from the workbook stream's records; formula cells as the results stored with
// them. An encrypted workbook is refused. Throws WorkbookReadError.
Workbook readXlsFile(const std::string& path);
void readXlsFile(const std::string& path, CellSink& sink);

// The same in a child process of its own, so that a damaged file can end only that child. A
// crash, a time-out or the child's memory limit count as an unreadable file.
Workbook readXlsFileIsolated(const std::string& path);

} // namespace tolvex::workbook
