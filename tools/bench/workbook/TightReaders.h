#pragma once

#include <string>

// The anchors of the workbook bench: the tightest plain way to visit every cell of the member
// workbook. Each answers the number of cells visited.

// An .xlsx through liborcus's zip reader and SAX parser: the shared strings (if any) into a
// vector, then every cell of the first sheet with its value or inline text.
long tightXlsxCells(const std::string& path);

// An .xls through FreeXL: every cell of every sheet fetched.
long tightXlsCells(const std::string& path);
