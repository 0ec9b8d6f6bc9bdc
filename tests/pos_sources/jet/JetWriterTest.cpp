#include "JetFixtures.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

using namespace tolvex;
namespace tt = tolvex::testing;

namespace {

std::string layout(int version) {
    return R"({"version": )" + std::to_string(version) + R"(, "rowsPerPage": 2, "tables": [
        {"name": "고객코드", "columns": [
            {"name": "휴대폰번호", "type": "text", "size": 20}, {"name": "점수", "type": "long"},
            {"name": "금액", "type": "double"}, {"name": "방문일", "type": "datetime"},
            {"name": "수신", "type": "bool"}, {"name": "작은수", "type": "integer"},
            {"name": "돈", "type": "currency"}, {"name": "b", "type": "byte"}],
         "rows": [["010-1111-2222", 100, 1.5, "2024-01-05 13:30:00", true, -3, 12.34, 200],
                  ["홍길동", null, null, null, false, null, null, null],
                  ["", 0, -2.25, "1999-12-31 23:59:59", true, 32767, -0.5, 0]]},
        {"name": "Second", "columns": [{"name": "Name", "type": "text"}],
         "rows": [["x"], ["y"], ["z"]]}]})";
}

// The fixture writer is checked with mdbtools' own programs, which read files independently
// of this system's provider.
TEST(JetWriter, MdbtoolsReadWhatItWrites) {
    tt::TempProgramFolder folder;
    for (int version : {4, 3}) {
        std::string file = tt::writeJetFile(folder.path(), "w.mdb", layout(version));
        const std::string env = "LC_ALL=C.UTF-8 MDB_JET3_CHARSET=CP949 ";
        EXPECT_EQ(tt::runCommand("mdb-ver '" + file + "'"), version == 4 ? "JET4\n" : "JET3\n");
        EXPECT_EQ(tt::runCommand(env + "mdb-tables -1 '" + file + "'"), "고객코드\nSecond\n");
        EXPECT_EQ(tt::runCommand(env + "mdb-export '" + file + "' 고객코드"),
                  "휴대폰번호,점수,금액,방문일,수신,작은수,돈,b\n"
                  "\"010-1111-2222\",100,1.5,\"01/05/24 13:30:00\",1,-3,12.3400,200\n"
                  "\"홍길동\",,,,0,,,\n"
                  ",0,-2.25,\"12/31/99 23:59:59\",1,32767,-0.5000,0\n")
            << "Jet " << version;
        EXPECT_EQ(tt::runCommand(env + "mdb-export '" + file + "' Second"),
                  "Name\n\"x\"\n\"y\"\n\"z\"\n");
    }
}

} // namespace
