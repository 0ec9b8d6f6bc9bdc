/*
 * Opens the file's workbook stream and passes its bytes to readBiffWorkbook, which feeds each cell
 * to a sink; the other overload gathers them into a whole Workbook.
 */
#include "pos_sources/workbook/XlsReader.h"

#include "pos_sources/workbook/BiffWorkbook.h"

namespace tolvex::workbook {

void readXlsFile(const std::string& path, CellSink& sink) {
    readWorkbookStream(path, [&](std::string_view stream) { readBiffWorkbook(stream, sink); });
}

Workbook readXlsFile(const std::string& path) {
    WorkbookBuilder builder;
    // The builder acts as the sink while the file is read, so take() is only valid after this call
    // returns.
    readXlsFile(path, builder);
    return builder.take();
}

} // namespace tolvex::workbook
