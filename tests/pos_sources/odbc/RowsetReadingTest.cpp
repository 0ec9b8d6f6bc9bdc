/*
 * Reads large MariaDB and TDS results through the connection and compares every cell with what was
 * stored. Each expected* helper derives a row's values from its id alone: the setup SQL is built
 * from them, and the checks call them again for the same id, so nothing else has to be kept. The
 * MariaDB suite seeds one server for all its tests, and each test opens its own PosConn.
 */
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"

#include "MariaDbServer.h"
#include "TdsServerDouble.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tolvex {
namespace {

// Results far larger than one fetched rowset, so that rows come from several fetches and the
// last one is partly filled; NULLs, empty texts and every column kind in bound buffers.

std::string koreanName(int i) {
    // i % 6 cycles the six names, one holding an inner blank and one holding symbols.
    static const char* const names[] = {"김철수",  "똠방각하", "이영희",
                                        "박 민수", "뷁",       "정°C ±3§"};
    return names[i % 6];
}

// Row 97 reads NULL and row 101 the empty text; 97 is tested first, but the first id that is a
// multiple of both is 9797, beyond either table's rows.
FieldValue expectedName(int i) {
    if (i % 97 == 0)
        return {};
    if (i % 101 == 0)
        return std::string();
    return koreanName(i);
}

// The product leaves 32 bits: row 3 gives 3000000021. Every 89th row is NULL.
FieldValue expectedBig(int i) {
    return i % 89 == 0 ? FieldValue{} : FieldValue{std::int64_t{i} * 1000000007LL};
}

// i + 0.25 fits decimal(10,2) exactly, so row 5 must come back as 5.25. Every 7th row is NULL.
FieldValue expectedAmount(int i) {
    return i % 7 == 0 ? FieldValue{} : FieldValue{i + 0.25};
}

// Row 30 gives day 03 at 06:30:30: the day is 1 + 30 % 28, the hour 30 % 24, the minute 30 % 60
// and the second 210 % 60.
std::string expectedSeen(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "2024-01-%02d %02d:%02d:%02d", 1 + i % 28, i % 24, i % 60,
                  (i * 7) % 60);
    return buf;
}

// Renders a value as SQL: NULL for null, quoted text for a string, otherwise the value's text.
std::string sqlText(const FieldValue& v) {
    if (isNull(v))
        return "NULL";
    if (const auto* s = std::get_if<std::string>(&v))
        return "'" + *s + "'";
    return *fieldText(v);
}

class RowsetReadingMariaDb : public ::testing::Test {
protected:
    static constexpr int kRows = 1300;

    static void SetUpTestSuite() {
        server = new testing::MariaDbServer();
        std::string sql = R"(
CREATE DATABASE hmiy;
CREATE USER 'sa'@'%' IDENTIFIED BY 'KOLAVIRN';
GRANT ALL ON hmiy.* TO 'sa'@'%';
CREATE TABLE hmiy.r (id int PRIMARY KEY, name varchar(20), big bigint, amount decimal(10,2),
  seen datetime, note text) DEFAULT CHARSET=euckr;
CREATE TABLE hmiy.h (id int PRIMARY KEY, ch varchar(2)) DEFAULT CHARSET=euckr;
INSERT INTO hmiy.r VALUES )";
        // All rows go into one INSERT, with note left NULL.
        for (int i = 1; i <= kRows; ++i)
            sql += (i == 1 ? "(" : ",(") + std::to_string(i) + "," + sqlText(expectedName(i)) +
                   "," + sqlText(expectedBig(i)) + "," + sqlText(expectedAmount(i)) + ",'" +
                   expectedSeen(i) + "',NULL)";
        sql += ";\nINSERT INTO hmiy.h VALUES ";
        // Every Hangul syllable: those of EUC-KR and those of CP949's extension.
        for (char32_t c = 0xAC00; c <= 0xD7A3; ++c)
            sql += (c == 0xAC00 ? "(" : ",(") + std::to_string(c) + ",'" + utf8(c) + "')";
        server->run(sql + ";\n");
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(DataBase_ConnectMySql(server->host(), "hmiy", "sa", "KOLAVIRN"));
    }
    void TearDown() override { PosConn.reset(); }

    // The three-byte UTF-8 form, valid for every Hangul syllable from U+AC00 to U+D7A3; U+AC00
    // gives EA B0 80.
    static std::string utf8(char32_t c) {
        return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    }

    static testing::MariaDbServer* server;
    testing::TempProgramFolder folder;
};

testing::MariaDbServer* RowsetReadingMariaDb::server = nullptr;

TEST_F(RowsetReadingMariaDb, EveryRowAndCellArrivesAsStored) {
    int n = 0;
    // The callback runs once per row and reading stops when it answers false, so the first
    // mismatch ends the scan.
    auto columns = PosConn->queryEach(
        "SELECT id, name, big, amount, seen FROM r ORDER BY id", {}, [&](const Row& row) {
            ++n;
            EXPECT_EQ(row, (Row{std::int64_t{n}, expectedName(n), expectedBig(n), expectedAmount(n),
                                expectedSeen(n)}))
                << "row " << n;
            return !HasFailure();
        });
    EXPECT_EQ(n, kRows);
    EXPECT_EQ(columns, (std::vector<std::string>{"id", "name", "big", "amount", "seen"}));
}

TEST_F(RowsetReadingMariaDb, EveryHangulSyllableComesBackAsUtf8) {
    RecordSet rs = PosConn->query("SELECT id, ch FROM h ORDER BY id");
    // That is 11172 rows, one per syllable, with id holding the code point.
    ASSERT_EQ(rs.rows.size(), 0xD7A3u - 0xAC00u + 1);
    for (const Row& row : rs.rows) {
        const auto c = static_cast<char32_t>(std::get<std::int64_t>(row[0]));
        ASSERT_EQ(fieldText(row[1]), utf8(c)) << "U+" << std::hex << static_cast<int>(c);
    }
}

TEST_F(RowsetReadingMariaDb, StoppingEarlyLeavesTheConnectionUsable) {
    int n = 0;
    PosConn->queryEach("SELECT id, name FROM r ORDER BY id", {},
                       [&](const Row&) { return ++n < 700; });
    EXPECT_EQ(n, 700);
    // A new query on the same connection after the abandoned result must still work.
    RecordSet rs = PosConn->query("SELECT count(*) FROM r WHERE name = ?", {koreanName(1)});
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_GT(std::get<std::int64_t>(rs.rows[0][0]), 0);
}

TEST_F(RowsetReadingMariaDb, LongTextBesideShortColumnsArrivesWhole) {
    std::string note;
    // 6000 syllables in the text column, stored on rows 10 to 12, while row 9 keeps a NULL note.
    for (int i = 0; i < 3000; ++i)
        note += "똠가";
    PosConn->execute("UPDATE r SET note = ? WHERE id BETWEEN 10 AND 12", {note});
    RecordSet rs =
        PosConn->query("SELECT id, name, note FROM r WHERE id BETWEEN 9 AND 12 ORDER BY id");
    ASSERT_EQ(rs.rows.size(), 4u);
    EXPECT_TRUE(isNull(rs.rows[0][2]));
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(fieldText(rs.rows[i][2]), note);
        // The short name column beside the long text still holds its own row's name.
        EXPECT_EQ(rs.rows[i][1], expectedName(static_cast<int>(9 + i)));
    }
}

// FreeTDS: the driver converts to UTF-8 itself.
TEST(RowsetReadingTds, EveryRowAndCellArrivesAsStored) {
    testing::TempProgramFolder folder;
    constexpr int kRows = 1100;
    std::string setup = "CREATE TABLE M (id int NOT NULL, n nvarchar(20) NULL, v varchar(20) "
                        "NULL, d datetime NULL)\nGO\n";
    // Eleven batches of 100 rows, each sent as its own batch ending in GO.
    for (int first = 1; first <= kRows; first += 100) {
        setup += "INSERT INTO M VALUES ";
        // The n column takes the N prefix unless its value is NULL; v takes the next id's name, so
        // the two columns never carry the same pattern.
        for (int i = first; i < first + 100; ++i)
            setup += (i == first ? "(" : ",(") + std::to_string(i) + "," +
                     (isNull(expectedName(i)) ? "" : "N") + sqlText(expectedName(i)) + "," +
                     sqlText(expectedName(i + 1)) + ",'" + expectedSeen(i) + "')";
        setup += "\nGO\n";
    }
    testing::TdsDoubleOptions options;
    options.databases = {"vantor"};
    options.setupSql = setup;
    testing::TdsServerDouble server(options);
    ASSERT_TRUE(DataBase_Connect1("127.0.0.1," + std::to_string(server.port()), "vantor", "admin",
                                  "pulan5302#", false));
    // The query has no ORDER BY, so the rows are sorted by id before the comparison.
    RecordSet rs = PosConn->query("SELECT id, n, v, d FROM M");
    PosConn.reset();
    ASSERT_EQ(rs.rows.size(), static_cast<std::size_t>(kRows));
    std::sort(rs.rows.begin(), rs.rows.end(), [](const Row& a, const Row& b) {
        return std::get<std::int64_t>(a[0]) < std::get<std::int64_t>(b[0]);
    });
    for (int i = 1; i <= kRows; ++i)
        ASSERT_EQ(rs.rows[static_cast<std::size_t>(i - 1)],
                  (Row{std::int64_t{i}, expectedName(i), expectedName(i + 1), expectedSeen(i)}))
            << "row " << i;
}

} // namespace
} // namespace tolvex
