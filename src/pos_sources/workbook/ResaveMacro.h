#pragma once

#include <string>
#include <string_view>

namespace tolvex::workbook {

// The LibreOffice Basic module "TolvexResave" that re-saves a workbook. It reads its paths as
// file URLs from the environment (TOLVEX_RESAVE_SOURCE, _TARGET, _STATUS, and _FILTER for the
// import filter to use, empty for LibreOffice's own detection), so that no path is ever part
// of a command line that LibreOffice parses, and appends its progress to the status file:
// "started", "opened" (LibreOffice opened the file), "saved" (a spreadsheet, renamed and
// saved). "@SHEET_NAME@" in the module stands for a Basic expression of the new sheet name.
extern const std::string_view kResaveModule;

// The description of a profile's Basic library "Standard" holding its own "Module1" and the
// module of this name.
std::string standardLibrary(const std::string& moduleName);

} // namespace tolvex::workbook
