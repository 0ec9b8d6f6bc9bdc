#include "XlsReader.h"

#include "BiffWorkbook.h"
#include "ForkedWork.h"

namespace tolvex::workbook {

void readXlsFile(const std::string& path, CellSink& sink) {
    readBiffWorkbook(readWorkbookStream(path), sink);
}

Workbook readXlsFile(const std::string& path) {
    WorkbookBuilder builder;
    readXlsFile(path, builder);
    return builder.take();
}

Workbook readXlsFileIsolated(const std::string& path) {
    // An Excel 97-2003 sheet holds at most 65,536 rows of 256 columns: well inside these.
    constexpr int kTimeoutSeconds = 120;
    constexpr std::size_t kMemoryLimit = std::size_t(2) << 30;
    auto bytes = runForked(
        [&] {
            WorkbookEncoder encoder;
            readXlsFile(path, encoder);
            return encoder.take();
        },
        kTimeoutSeconds, kMemoryLimit);
    if (!bytes)
        throw WorkbookReadError("the workbook could not be read");
    return decodeWorkbook(*bytes);
}

} // namespace tolvex::workbook
