#pragma once

#include "pos_sources/workbook/WorkbookData.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvex::workbook {

// An Office Open XML workbook (.xlsx): every worksheet's cells as text, in the workbook's
// sheet order; formula cells as the results stored with them; date and time cells by their
// number format as the .xls reader gives them. The package's parts are unpacked with zlib,
// each checked against its zip directory entry, and read with liborcus's XML parser; the meaning of
// the parts (workbook, relationships, styles, shared strings, sheets) is read here, because
// liborcus 0.17's own spreadsheet import drops inline strings and the parts that a package names by
// absolute paths (as openpyxl and EPPlus write them). A package whose parts would unpack past
// what a member export needs is refused. Throws WorkbookReadError.
Workbook readXlsxFile(const std::string& path);
void readXlsxFile(const std::string& path, CellSink& sink);
Workbook readXlsxBytes(std::string_view bytes);
void readXlsxBytes(std::string_view bytes, CellSink& sink);

// Whether a part that the package says packs into `packed` bytes and unpacks to `unpacked`
// is unpacked at all: a sheet of Excel's most rows at a member export's width is; a part past
// what the reader holds, one that claims more than deflate can pack, or one past 256 MiB that
// packs far tighter than sheets do, is not.
bool xlsxPartWithinBounds(std::uint64_t packed, std::uint64_t unpacked);

// Text of a string item as ECMA-376 stores it: "_xHHHH_" is the UTF-16 unit HHHH (so
// "_x000D_" is a carriage return, "_x005F_" an underscore); anything else as it stands, as
// Excel reads it ("_X0041_" too).
std::string decodeXlsxEscapes(std::string_view text);

} // namespace tolvex::workbook
