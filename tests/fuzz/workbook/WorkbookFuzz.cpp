// libFuzzer target: mutated workbooks given to the workbook provider.
//   WORKBOOK_FUZZ_MODE=xls (default): the bytes as an .xls file, opened as the program opens
//     it (libgsf and the BIFF record reader in the reader program beside this target: a fault
//     in a library is an unreadable file, a fault of ours in the reader stops the run), then
//     every table queried as the fill queries it;
//   WORKBOOK_FUZZ_MODE=xlsx: the bytes as an .xlsx package, likewise;
//   WORKBOOK_FUZZ_MODE=biff: the bytes as a workbook stream for the BIFF record reader alone,
//     in this process.
#include "FuzzScratch.h"
#include "ReaderReports.h"
#include "pos_sources/workbook/BiffWorkbook.h"
#include "pos_sources/workbook/WorkbookConnection.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
        return fuzzScratchFolder() + "/workbook_fuzz" + (mode() == Mode::Xlsx ? ".xlsx" : ".xls");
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

void queryAll(const std::string& path, WorkbookFormat format) {
    WorkbookConnection connection;
    if (!connection.open("fuzz", path, format))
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

// The reader program lies beside this target: its folder is the program folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !std::getenv("TOLVEX_HOME"))
        ::setenv("TOLVEX_HOME", self.parent_path().c_str(), 1);
    if (mode() != Mode::Biff)
        watchReaderReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (mode() == Mode::Biff) {
        try {
            WorkbookBuilder builder;
            readBiffWorkbook(bytes, builder);
        } catch (const WorkbookReadError&) {
        }
        return 0;
    }
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    queryAll(scratchFile(), mode() == Mode::Xlsx ? WorkbookFormat::Xlsx : WorkbookFormat::Xls);
    checkReaderReports();
    return 0;
}
