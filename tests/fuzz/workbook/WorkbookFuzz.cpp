// libFuzzer target: mutated workbooks given to the workbook readers and the provider.
//   WORKBOOK_FUZZ_MODE=xls (default): the bytes as an .xls file, through libgsf and the BIFF
//     record reader, then every sheet queried as the fill queries it;
//   WORKBOOK_FUZZ_MODE=xlsx: the bytes as an .xlsx package, likewise;
//   WORKBOOK_FUZZ_MODE=biff: the bytes as a workbook stream for the BIFF record reader alone.
#include "BiffWorkbook.h"
#include "WorkbookConnection.h"
#include "XlsReader.h"
#include "XlsxReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace tolvex;
using namespace tolvex::workbook;

namespace {

enum class Mode { Xls, Xlsx, Biff };

Mode mode() {
    static const Mode m = [] {
        const char* text = std::getenv("WORKBOOK_FUZZ_MODE");
        if (text && std::strcmp(text, "xlsx") == 0)
            return Mode::Xlsx;
        if (text && std::strcmp(text, "biff") == 0)
            return Mode::Biff;
        return Mode::Xls;
    }();
    return m;
}

const std::string& scratchFile() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir ? dir : "/tmp") + "/workbook_fuzz_" + std::to_string(::getpid()) +
               ".xls";
    }();
    return path;
}

std::string bracketed(const std::string& name) {
    std::string out = "[";
    for (char c : name) {
        out += c;
        if (c == ']')
            out += ']';
    }
    return out + "]";
}

void queryAll(Workbook workbook) {
    WorkbookConnection connection;
    if (!connection.open("fuzz", std::move(workbook)))
        return;
    for (const auto& table : connection.tableNames()) {
        try {
            connection.query("SELECT * FROM " + bracketed(table), {});
            connection.query("SELECT * From " + bracketed(table) + " WHERE LEN([휴대전화]) > 8",
                             {});
        } catch (const DbError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        switch (mode()) {
        case Mode::Biff: {
            WorkbookBuilder builder;
            readBiffWorkbook(bytes, builder);
        } break;
        case Mode::Xlsx:
            queryAll(readXlsxBytes(bytes));
            break;
        case Mode::Xls: {
            {
                std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
            queryAll(readXlsFile(scratchFile()));
            break;
        }
        }
    } catch (const WorkbookReadError&) {
    }
    return 0;
}
