/*
 * Writes Jet files of versions 4 and 3 with tt::writeJetFile and reads them back two ways: through
 * mdbtools' command-line programs, compared as exact text, and through DataBase_ConnectMdb and
 * PosConn. One layout holds every column type, nulls and Korean names spread over pages of two
 * rows. The other holds a table of 1200 one-row pages followed by a one-row table.
 */
#include "JetFixtures.h"
#include "TempProgramFolder.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tolvex;
namespace tt = tolvex::testing;

namespace {

// With two rows per page, the three rows of 고객코드 and of Second each span two pages. Row 2 is null
// everywhere except the name and the bool, and row 3 holds an empty string and 32767, the largest
// 16-bit integer.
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
        // The environment asks for UTF-8 output and CP949 as the Jet 3 text charset, so the Korean
        // names print the same for both versions.
        const std::string env = "LC_ALL=C.UTF-8 MDB_JET3_CHARSET=CP949 ";
        EXPECT_EQ(tt::runCommand("mdb-ver '" + file + "'"), version == 4 ? "JET4\n" : "JET3\n");
        EXPECT_EQ(tt::runCommand(env + "mdb-tables -1 '" + file + "'"), "고객코드\nSecond\n");
        // mdb-export prints dates as MM/DD/YY, bools as 1 and 0, currency with four decimals,
        // nulls as empty fields, and the empty string unquoted.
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

// Past 512 pages (Jet 4) or 1024 (Jet 3) a table's pages no longer fit an inline usage map;
// the writer then makes a reference map, which libmdb and the provider follow to every row.
TEST(JetWriter, ATableOfManyPagesGetsAReferenceMap) {
    tt::TempProgramFolder folder;
    // With one row per page, 1200 rows need about 1200 pages, past both the 512 and the 1024
    // limit.
    const int rows = 1200;
    std::string values;
    for (int i = 1; i <= rows; ++i)
        values += (i > 1 ? ", [" : "[") + std::to_string(i) + "]";
    for (int version : {4, 3}) {
        std::string file = tt::writeJetFile(
            folder.path(), "big.mdb",
            R"({"version": )" + std::to_string(version) +
                R"(, "rowsPerPage": 1, "tables": [{"name": "Big", "columns": [{"name": "n", "type": "long"}], "rows": [)" +
                values +
                R"(]}, {"name": "Tail", "columns": [{"name": "n", "type": "long"}], "rows": [[7]]}]})");
        std::string exported = tt::runCommand("mdb-export '" + file + "' Big");
        // A header line plus one line per row gives rows + 1 newlines.
        EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), rows + 1) << version;
        ASSERT_TRUE(DataBase_ConnectMdb(file, "", "")) << version;
        // The sum must be 1200 × 1201 / 2 = 720600, which holds only if every row is read once.
        EXPECT_EQ(PosConn->query("SELECT count(*), sum(n) FROM Big", {}).rows,
                  (std::vector<Row>{{std::int64_t{rows}, std::int64_t{rows * (rows + 1) / 2}}}))
            << version;
        // Tail is written after Big, so this checks that pages beyond the large table are still
        // found.
        EXPECT_EQ(PosConn->query("SELECT n FROM Tail", {}).rows,
                  (std::vector<Row>{{std::int64_t{7}}}));
    }
}

} // namespace
