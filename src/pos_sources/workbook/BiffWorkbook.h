#pragma once

#include "pos_sources/workbook/WorkbookData.h"

#include <functional>
#include <string>
#include <string_view>

namespace tolvex::workbook {

// The workbook stream of an Excel 97-2003 (BIFF8) or Excel 5.0/95 (BIFF5) compound file, read
// through libgsf and handed to use, for the call only: the file is mapped, and a stream whose
// sectors follow one another is handed on in place. Throws WorkbookReadError when the file is
// no compound file or holds no workbook stream.
void readWorkbookStream(const std::string& path, const std::function<void(std::string_view)>& use);
// The same from the bytes of a compound file that the caller holds (a file it mapped).
void readWorkbookStreamBytes(std::string_view file,
                             const std::function<void(std::string_view)>& use);

// Reads every worksheet's cells from a workbook stream into the sink, in the workbook's sheet
// order: numbers as text (dates by their cell's number format), text from the shared string
// table or the cell, formula cells as the results stored with them. Each worksheet is read from
// where its BOUNDSHEET record says it begins to its EOF; substreams nested in it (an embedded
// chart's) are passed over. Throws WorkbookReadError when the stream is encrypted, is no
// BIFF5/BIFF8 workbook, or is damaged: its records do not parse to the end.
void readBiffWorkbook(std::string_view stream, CellSink& sink);

} // namespace tolvex::workbook
