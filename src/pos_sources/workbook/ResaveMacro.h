#pragma once

#include <string_view>

namespace tolvex::workbook {

// The LibreOffice Basic module "TolvexResave" that re-saves a workbook, and the description of
// the profile's library "Standard" that holds it. The module reads its paths as file URLs from the
// environment (TOLVEX_RESAVE_SOURCE, _TARGET, _STATUS, and _FILTER for the import filter to use,
// empty for LibreOffice's own detection), so that no path is ever part of a command line that
// LibreOffice parses, and appends its progress to the status file: "started", "opened",
// "saved". "@SHEET_NAME@" in the module stands for a Basic expression of the new sheet name.
extern const std::string_view kStandardLibrary;
extern const std::string_view kResaveModule;

} // namespace tolvex::workbook
