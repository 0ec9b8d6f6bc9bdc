// libFuzzer target: mutated Access files given to the jet provider.
//   JET_FUZZ_MODE=provider (default): DataBase_ConnectMdb and a query of every table, as the
//     program runs them (libmdb in the reader program beside this target: a fault in libmdb
//     is an unreadable file, a fault of ours in the reader stops the run);
//   JET_FUZZ_MODE=reader: libmdb in this process, to see what the reader process guards against.
#include "FuzzScratch.h"
#include "ReaderReports.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/ReaderFrames.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/jet/JetConnection.h"
#include "pos_sources/jet/JetReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace tolvex;

namespace {

const std::string& scratchFile() {
    static const std::string path = [] { return fuzzScratchFolder() + "/jet_fuzz.mdb"; }();
    return path;
}

bool readerMode() {
    static const bool reader = [] {
        const char* mode = std::getenv("JET_FUZZ_MODE");
        return mode && std::strcmp(mode, "reader") == 0;
    }();
    return reader;
}

std::string quoted(const std::string& name) {
    std::string out = "[";
    for (char c : name)
        if (c != ']')
            out += c;
    return out + "]";
}

} // namespace

// The reader program lies beside this target: its folder is the program folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !std::getenv("TOLVEX_HOME"))
        ::setenv("TOLVEX_HOME", self.parent_path().c_str(), 1);
    if (!readerMode())
        watchReaderReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (readerMode()) {
        AnswerWriter discard([](std::string_view) { return true; });
        try {
            for (const auto& name : jet::listJetTables(scratchFile()))
                jet::readJetTable(scratchFile(), name, discard);
        } catch (const TableReadError&) {
        }
        return 0;
    }
    if (!DataBase_ConnectMdb(scratchFile(), "", "4827")) {
        checkReaderReports();
        return 0;
    }
    auto* connection = dynamic_cast<jet::JetConnection*>(PosConn.get());
    if (!connection)
        std::abort();
    for (const auto& name : connection->tableNames()) {
        try {
            PosConn->query("SELECT * FROM " + quoted(name), {});
        } catch (const DbError&) {
        }
    }
    try {
        PosConn->query("SELECT 휴대폰번호, StrConv(LeftB(StrConv(고객명,128),20),64) FROM 고객코드 "
                       "WHERE len(휴대폰번호)>=10 AND 문자수신여부= -1 AND POS적용일자 >= ?",
                       {std::string("2024-01-05")});
    } catch (const DbError&) {
    }
    PosConn.reset();
    checkReaderReports();
    return 0;
}
