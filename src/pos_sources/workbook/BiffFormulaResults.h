#pragma once

#include "WorkbookData.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tolvex::workbook {

struct FormulaCell {
    std::uint32_t row = 0;
    std::uint16_t column = 0;
    CellText value;
};

// What the BIFF records of an Excel 97-2003 (or 5.0/95) workbook say beyond the cell
// values FreeXL gives: the results that the writing program stored with its formula
// cells (FreeXL answers NULL for those), per worksheet name, and whether the workbook
// is encrypted.
struct BiffExtras {
    bool encrypted = false;
    std::map<std::string, std::vector<FormulaCell>> formulas;
};

// Reads the workbook stream of the compound file. Throws WorkbookReadError when the file
// is no compound file or has no workbook stream.
BiffExtras readBiffExtras(const std::string& path);
// The same over the workbook stream's bytes (exposed for the tests and the fuzz target).
BiffExtras parseBiffRecords(const std::string& stream);

} // namespace tolvex::workbook
