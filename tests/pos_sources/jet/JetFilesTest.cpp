/*
 * Checks how DataBase_ConnectMdb and queries on the shared PosConn handle Jet files that are
 * missing, of the wrong kind, cut short or overwritten. A failed open must return false and leave
 * the connection closed. Damage inside a table's pages must make queries on that table throw
 * DbError instead of returning fewer rows. Each test builds a valid file from a JSON layout with
 * writeJetFile, then reads its bytes and makes damaged copies by cutting or overwriting 4096-byte
 * pages. Two tests open a sound file before the bad one, so they also check that the failed open
 * does not leave the earlier connection open.
 */
#include "JetFixtures.h"
#include "TempProgramFolder.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tolvex;
namespace tt = tolvex::testing;

namespace {

// Layout handed to the writer: a version 4 file asking for two rows per page, with three rows in
// 고객코드 and one in Extra; the tests below take Extra's row to lie on the file's last page.
const char* kTwoTables = R"({"version": 4, "rowsPerPage": 2, "tables": [
    {"name": "고객코드", "columns": [{"name": "휴대폰번호", "type": "text", "size": 20},
                                     {"name": "고객명", "type": "text", "size": 20}],
     "rows": [["01011112222", "홍길동"], ["01022223333", "김철수"], ["01033334444", "이영희"]]},
    {"name": "Extra", "columns": [{"name": "n", "type": "long"}], "rows": [[1]]}]})";

// Page size used to slice the files below; every cut and overwrite is a whole number of pages
// except the mid-page cut.
constexpr std::size_t kPage = 4096;

// Each case makes a file (or none) from a valid one and names it.
struct BadFile {
    // Label printed with each failing expectation of the case.
    const char* what;
    // Gets the temporary folder and the valid file's path and answers the path to open; it may
    // write a file there, or answer a path that is no regular file at all.
    std::function<std::string(const std::string& dir, const std::string& valid)> make;
};

// Writes the bytes as dir/name, replacing any earlier file of that name, and answers the path, so
// each case below stays one expression.
std::string variant(const std::string& dir, const char* name, const std::string& bytes) {
    tt::writeBytes(dir + "/" + name, bytes);
    return dir + "/" + name;
}

const BadFile kBadFiles[] = {
    {"missing file",
     [](const std::string& dir, const std::string&) { return dir + "/없는파일.mdb"; }},
    {"a folder", [](const std::string& dir, const std::string&) { return dir; }},
    {"a named pipe",
     [](const std::string& dir, const std::string&) {
         // A FIFO exists at the path but is no regular file; a plain blocking open for reading
         // would wait for a writer that never comes.
         std::string fifo = dir + "/pipe.mdb";
         ::mkfifo(fifo.c_str(), 0600);
         return fifo;
     }},
    {"empty file",
     [](const std::string& dir, const std::string&) { return variant(dir, "e.mdb", ""); }},
    {"text file",
     [](const std::string& dir, const std::string&) {
         std::string text;
         // Each line is 26 bytes in UTF-8, so 2000 lines make 52,000 bytes, more than a dozen
         // pages of text.
         for (int i = 0; i < 2000; ++i)
             text += "고객명,휴대폰번호\n";
         return variant(dir, "t.mdb", text);
     }},
    {"header page only",
     [](const std::string& dir, const std::string& valid) {
         // Keeps only the first page, so the header is whole but nothing after it exists.
         return variant(dir, "h.mdb", tt::readBytes(valid).substr(0, kPage));
     }},
    {"cut inside a page",
     [](const std::string& dir, const std::string& valid) {
         std::string b = tt::readBytes(valid);
         // Half the length plus 100 lands inside a page: for an eight-page file of 32,768 bytes
         // the cut is at 16,484, which is 100 bytes into the fifth page.
         return variant(dir, "c.mdb", b.substr(0, b.size() / 2 + 100));
     }},
    {"cut before the catalog's rows",
     [](const std::string& dir, const std::string&) {
         return dir + "/cut4.mdb"; // made in the test: the first four pages
     }},
    {"later ACCDB version",
     [](const std::string& dir, const std::string& valid) {
         std::string b = tt::readBytes(valid);
         // Only the byte at offset 0x14 changes; every other byte stays as in the valid file.
         b[0x14] = 2;
         return variant(dir, "v.mdb", b);
     }},
    {"catalog page overwritten",
     [](const std::string& dir, const std::string& valid) {
         std::string b = tt::readBytes(valid);
         // Fills the third page (bytes 8,192 to 12,287) with a fixed pattern of values below 251,
         // so every run damages it the same way.
         for (std::size_t i = 2 * kPage; i < 3 * kPage; ++i)
             b[i] = static_cast<char>(i * 7919 % 251);
         return variant(dir, "g.mdb", b);
     }},
    {"header with random pages",
     [](const std::string& dir, const std::string& valid) {
         std::string b = tt::readBytes(valid).substr(0, kPage);
         // After the genuine first page, six pages of a fixed pattern follow in place of the rest
         // of the file.
         for (std::size_t i = 0; i < 6 * kPage; ++i)
             b += static_cast<char>(i * 104729 % 253);
         return variant(dir, "r.mdb", b);
     }},
};

TEST(MdbFiles, FilesThatAreNoGoodDatabaseFailCleanly) {
    tt::TempProgramFolder folder;
    // The valid file is made once; each case that needs its bytes reads them again.
    std::string valid = tt::writeJetFile(folder.path(), "valid.mdb", kTwoTables);
    // The case for the first four pages only answers this file's path, so the file must exist
    // before the loop.
    tt::writeBytes(folder.file("cut4.mdb"), tt::readBytes(valid).substr(0, 4 * kPage));
    for (const auto& bad : kBadFiles) {
        // Opening the valid file before each bad one lets the next expectations check that a
        // failed open closes the connection it replaces, not only that it returns false.
        ASSERT_TRUE(DataBase_ConnectMdb(valid, "", "")) << "the valid file opens";
        EXPECT_FALSE(DataBase_ConnectMdb(bad.make(folder.path(), valid), "", "")) << bad.what;
        // PosConn stays set after a failed open, so isOpen can be asked of it.
        ASSERT_TRUE(PosConn) << bad.what;
        EXPECT_FALSE(PosConn->isOpen()) << bad.what;
    }
    // None of the failed opens may write to the program folder's log.
    EXPECT_TRUE(folder.logLines().empty());
}

// A property block whose second record has the length 0: libmdb reads that record again and
// again and grows its memory without end (found by the fuzz target). The reader's child
// process is ended and the open fails; the program goes on.
TEST(MdbFiles, ACatalogThatMakesTheReaderLoopFailsTheOpen) {
    tt::TempProgramFolder folder;
    // One table with one row, shared by both files so they differ only in their catalog
    // properties.
    const std::string table =
        R"("tables": [{"name": "People", "columns": [{"name": "Id", "type": "long"}], "rows": [[1]]}])";
    const std::string names = "4d523200"
                              "0a000000"
                              "8000"
                              "0200"
                              "4100"; // "MR2", one name "A"
    // Both files carry the same names block; only the bytes after it differ, and the looping
    // file's hold the zero-length record described above.
    std::string sound = tt::writeJetFile(folder.path(), "sound.mdb",
                                         R"({"catalogProps": {"People": ")" + names +
                                             "0c000000000000000000" + R"("}, )" + table + "}");
    std::string looping = tt::writeJetFile(folder.path(), "loop.mdb",
                                           R"({"catalogProps": {"People": ")" + names +
                                               "000000000000" + R"("}, )" + table + "}");
    // The sound file opens first, so the failure below comes from the looping bytes and not from
    // the table itself.
    ASSERT_TRUE(DataBase_ConnectMdb(sound, "", ""));
    EXPECT_FALSE(DataBase_ConnectMdb(looping, "", ""));
    ASSERT_TRUE(PosConn);
    EXPECT_FALSE(PosConn->isOpen());
    // Opening again afterwards shows that ending the child process leaves the program able to read
    // files.
    EXPECT_TRUE(DataBase_ConnectMdb(sound, "", ""));
}

TEST(MdbFiles, ATableWhosePagesWereCutOffIsRefusedNotShortened) {
    tt::TempProgramFolder folder;
    std::string valid = tt::writeJetFile(folder.path(), "valid.mdb", kTwoTables);
    std::string bytes = tt::readBytes(valid);
    // The last pages hold the rows of the two tables; without the last one the catalog and
    // the definitions are whole, but Extra's rows are gone.
    std::string cut = folder.file("cut.mdb");
    // Drops exactly the last page, where Extra's rows lie.
    tt::writeBytes(cut, bytes.substr(0, bytes.size() - kPage));
    ASSERT_TRUE(DataBase_ConnectMdb(cut, "", ""));
    // 고객코드's rows lie on earlier pages, so it still reads whole.
    EXPECT_EQ(PosConn->query("SELECT count(*) FROM 고객코드", {}).rows,
              (std::vector<Row>{{std::int64_t{3}}}));
    // A table missing its pages must raise DbError; reading Extra as empty would pass unnoticed.
    EXPECT_THROW(PosConn->query("SELECT n FROM Extra", {}), DbError);
}

// libmdb passes over a page of a table's map that is no data page of that table with a
// warning only, and the table would read as shorter or empty.
TEST(MdbFiles, ATableWhoseDataPageIsNotItsOwnFailsTheQuery) {
    struct Case {
        const char* what;
        // Changes the copied last page in place before it is put back into the file.
        std::function<void(std::string& page)> damage;
    } cases[] = {
        {"page zeroed", [](std::string& page) { page.assign(kPage, '\0'); }},
        {"page of another table", [](std::string& page) { page[4] = 4; }}, // 고객코드's definition
    };
    tt::TempProgramFolder folder;
    std::string valid = tt::writeJetFile(folder.path(), "valid.mdb", kTwoTables);
    const std::string bytes = tt::readBytes(valid);
    for (const auto& c : cases) {
        // Extra's one row lies on the file's last page.
        std::string page = bytes.substr(bytes.size() - kPage);
        c.damage(page);
        std::string file = folder.file("damaged.mdb");
        // Every byte but the last page is kept and the damaged copy is appended, so the size and
        // every other page are unchanged.
        tt::writeBytes(file, bytes.substr(0, bytes.size() - kPage) + page);
        // The catalog is intact, so the open succeeds; the damage only shows when Extra is read.
        ASSERT_TRUE(DataBase_ConnectMdb(file, "", "")) << c.what;
        EXPECT_EQ(PosConn->query("SELECT count(*) FROM 고객코드", {}).rows,
                  (std::vector<Row>{{std::int64_t{3}}}))
            << c.what;
        // A query that returns without throwing means the wrong page was passed over and the table
        // read as empty.
        try {
            PosConn->query("SELECT n FROM Extra", {});
            ADD_FAILURE() << c.what << ": the table read as empty";
        } catch (const DbError& e) {
            // The exact message callers show for a damaged file is expected.
            EXPECT_STREQ(e.what(), "The database is damaged or is not a database file.") << c.what;
        }
    }
}

TEST(MdbFiles, DamagedRowsNeverBringTheProgramDown) {
    tt::TempProgramFolder folder;
    std::string valid = tt::writeJetFile(folder.path(), "valid.mdb", kTwoTables);
    const std::string bytes = tt::readBytes(valid);
    // Whole pages in the file; pages 0 to 2 come before the loop's start and are left intact.
    const std::size_t pages = bytes.size() / kPage;
    int answered = 0, refused = 0;
    // Scribble over every page after the catalog's in turn, in a few ways.
    for (std::size_t page = 3; page < pages; ++page) {
        // Pattern 0 sets every byte from offset 8 on to 0xFF; patterns 1, 2 and 3 write
        // (i*31+pattern)%256 to every 4th, 7th and 10th byte.
        for (int pattern = 0; pattern < 4; ++pattern) {
            std::string b = bytes;
            // Starting at offset 8 keeps each page's first eight bytes as they were.
            for (std::size_t i = 8; i < kPage; i += 1 + pattern * 3)
                b[page * kPage + i] =
                    static_cast<char>(pattern == 0 ? 0xFF : (i * 31 + pattern) % 256);
            std::string file = folder.file("d.mdb");
            tt::writeBytes(file, b);
            // A refused open counts as a refusal and the queries are skipped.
            if (!DataBase_ConnectMdb(file, "", "")) {
                ++refused;
                continue;
            }
            // An answer and a DbError both pass; only a crash or another exception fails the test.
            for (const char* sql : {"SELECT * FROM 고객코드", "SELECT * FROM Extra"}) {
                try {
                    PosConn->query(sql, {});
                    ++answered;
                } catch (const DbError&) {
                    ++refused;
                }
            }
        }
    }
    // Both outcomes must occur: some damage reached rows that were read, and some copies were
    // still readable.
    EXPECT_GT(refused, 0);
    EXPECT_GT(answered, 0);
}

} // namespace
