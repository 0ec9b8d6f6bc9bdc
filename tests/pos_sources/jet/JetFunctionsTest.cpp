/*
 * Tests the Jet pieces the reader relies on: the StrConv, LeftB and len functions as SQL sees them
 * through a JetConnection, jetDateText's turning of day counts into text, and
 * statementIdentifiers' picking of names out of a statement. It also tests the framed answer that
 * AnswerWriter produces and AnswerReader takes apart. The reader tests write an answer into a
 * string and feed it back in pieces of one byte, a few bytes and all at once, checking the decoded
 * tables. They also check that any cut, trailing byte or oversized frame is refused. The function
 * tests run against a one-row file opened fresh for each test.
 */
#include "pos_sources/jet/JetFunctions.h"
#include "JetFixtures.h"
#include "TempProgramFolder.h"
#include "pos_sources/ReaderFrames.h"
#include "pos_sources/jet/JetConnection.h"
#include "pos_sources/jet/JetReader.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace tolvex;
namespace tt = tolvex::testing;
using namespace tolvex::jet;

namespace {

// Each test gets its own folder and a file holding table T with one row, opened before the test
// body runs.
class JetFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string file = tt::writeJetFile(
            folder.path(), "f.mdb",
            R"({"tables": [{"name": "T", "columns": [{"name": "n", "type": "long"}], "rows": [[1]]}]})");
        ASSERT_TRUE(connection.open("", file, ""));
    }
    // Answers the first cell of the first row; at() throws std::out_of_range when the answer has
    // no rows, which fails the test.
    FieldValue one(const std::string& sql, const std::vector<FieldValue>& params) {
        auto rows = connection.query(sql, params).rows;
        return rows.at(0).at(0);
    }
    tt::TempProgramFolder folder;
    JetConnection connection;
};

TEST_F(JetFunctionsTest, NameCutToTwentyBytesOfTheKoreanCodePage) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"홍길동", "홍길동"},
        {"가나다라마바사아자차", "가나다라마바사아자차"},   // exactly 20 bytes
        {"가나다라마바사아자차카", "가나다라마바사아자차"}, // 22 bytes
        {"a가나다라마바사아자차", "a가나다라마바사아자"},   // the 10th syllable would split
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRST"},
        {"똠방각하똠방각하똠방각하", "똠방각하똠방각하똠방"}, // second bytes in the ASCII range
        {"a똠방각하똠방각하똠방각하", "a똠방각하똠방각하똠"},
        {"張三", "張三"}, // Hanja of the code page
        {"张三", "?三"},  // not in the code page: "?" as Windows converts it
        {"😀x", "?x"},
        {"", ""},
        {" 공백 ", " 공백 "},
    };
    // Converts to code-page bytes, keeps at most 20 and converts back. Hangul syllables take two
    // bytes each: after a leading "a", nine syllables make 19 bytes and the tenth would need bytes
    // 20 and 21, so it is dropped rather than split. The 똠 cases check that the cut never takes a
    // trail byte in the ASCII range for a character of its own.
    for (const auto& c : cases)
        EXPECT_EQ(one("SELECT StrConv(LeftB(StrConv(?,128),20),64)", {std::string(c.name)}),
                  FieldValue{std::string(c.expected)})
            << c.name;
    // A null argument comes back as null, not as an error.
    EXPECT_EQ(one("SELECT StrConv(LeftB(StrConv(?,128),20),64)", {FieldValue{}}), FieldValue{});
}

TEST_F(JetFunctionsTest, LenCountsCharacters) {
    struct Case {
        FieldValue value;
        FieldValue expected;
    } cases[] = {
        {std::string("010-1234-5678"), std::int64_t{13}},
        {std::string("홍길동"), std::int64_t{3}},
        {std::string(""), std::int64_t{0}},
        {std::string("😀"), std::int64_t{2}}, // two UTF-16 units, as Jet counts
        {std::int64_t{12345}, std::int64_t{5}},
        {FieldValue{}, FieldValue{}},
    };
    // A number is counted by its text, so 12345 gives 5; null gives null.
    for (const auto& c : cases)
        EXPECT_EQ(one("SELECT len(?)", {c.value}), c.expected);
}

TEST_F(JetFunctionsTest, LeftBAndStrConvOnTheirOwn) {
    // StrConv 128 gives the code page's bytes; LeftB counts bytes of them.
    EXPECT_EQ(one("SELECT length(StrConv(?,128))", {std::string("가a")}),
              FieldValue{std::int64_t{3}});
    // The first three bytes of 가나 are 가's two and the lead byte of 나, so on bytes LeftB can split
    // a character.
    EXPECT_EQ(one("SELECT hex(LeftB(StrConv(?,128),3))", {std::string("가나")}),
              FieldValue{std::string("B0A1B3")});
    // On text LeftB counts the two bytes Jet keeps per character.
    EXPECT_EQ(one("SELECT LeftB(?,5)", {std::string("가나다라")}), FieldValue{std::string("가나")});
    // A length of zero gives an empty string, not null.
    EXPECT_EQ(one("SELECT LeftB(?,0)", {std::string("가")}), FieldValue{std::string("")});
    // A negative or null length, conversion 2 and a null conversion all throw.
    for (const char* sql : {"SELECT LeftB('a', -1)", "SELECT LeftB('a', NULL)",
                            "SELECT StrConv('a', 2)", "SELECT StrConv('a', NULL)"})
        EXPECT_THROW(connection.query(sql, {}), DbError) << sql;
}

TEST(JetDateText, DaysSinceTheEndOf1899) {
    struct Case {
        double value;
        std::optional<std::string> expected;
    } cases[] = {
        {0.0, "1899-12-30 00:00:00"},
        {1.5, "1899-12-31 12:00:00"},
        {45296.5625, "2024-01-05 13:30:00"},
        {-1.25, "1899-12-29 06:00:00"},
        {-0.5, "1899-12-30 12:00:00"},
        {45296.999999999, "2024-01-06 00:00:00"},
        {-657434.0, "0100-01-01 00:00:00"},
        {2958465.0, "9999-12-31 00:00:00"},
        {2958466.0, std::nullopt},
        {-657435.0, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    // Day 0 is 1899-12-30 and the fraction is the time of day. For negative values the fraction
    // still counts forward from midnight, so -1.25 is one day back at 06:00 and -0.5 is day 0 at
    // noon. 45296.999999999 rounds up to the next midnight rather than 23:59:59. The years 100 to
    // 9999 bound the range; a value past either end, NaN or infinity gives no text.
    for (const auto& c : cases)
        EXPECT_EQ(jetDateText(c.value), c.expected) << c.value;
}

TEST(StatementIdentifiers, NamesOutsideLiteralsAndComments) {
    // Bracketed, double-quoted and backquoted names come back without their quotes. String
    // literals (with '' kept inside one), line and block comments, and tokens starting with a
    // digit such as 1e5 and 3abc give no name. The answer is a set, so the repeated a and AND
    // appear once.
    auto names = statementIdentifiers(
        "SELECT a.[고객 명], \"Q\" FROM 고객코드 a, `b` WHERE x = 'not_a_table' -- c1\n"
        " AND y=1e5 /* c2 */ AND 3abc = 'it''s'");
    EXPECT_EQ(names, (std::set<std::string>{"SELECT", "a", "고객 명", "Q", "FROM", "고객코드", "b",
                                            "WHERE", "x", "AND", "y"}));
}

// What one table's answer decodes to.
struct DecodedTable {
    std::vector<TableColumn> columns;
    std::vector<TableRow> rows;
};

// Feeds bytes to a reader in pieces of the given size; answers whether the answer was whole.
bool decode(const std::string& bytes, std::size_t piece, DecodedTable& table) {
    // Handlers in order: the list of tables (none is expected here), the columns at the head, each
    // row.
    AnswerReader reader({{},
                         [&](const std::vector<TableColumn>& columns) { table.columns = columns; },
                         [&](const TableRow& row) { table.rows.push_back(row); }});
    // Pieces are fed as they come, so frames are split across calls; the last piece may be
    // shorter.
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        reader.feed(std::string_view(bytes).substr(at, piece));
    // True only once the answer's end has been read.
    return reader.complete();
}

TEST(ReaderAnswer, ATableComesAcrossWholeInAnyPiecesAndNoCutShortAnswerPasses) {
    std::string bytes;
    AnswerWriter out([&](std::string_view b) {
        bytes.append(b);
        return true;
    });
    // Two row shapes alternate: an integer, text and real, or null, empty text and null.
    const std::vector<TableRow> rows = {{std::int64_t{-5}, std::string("가나"), 1.5},
                                        {FieldValue{}, std::string(""), FieldValue{}}};
    out.tableHead("고객",
                  {{"a", ColumnKind::Integer}, {"b", ColumnKind::Text}, {"c", ColumnKind::Real}});
    // Enough rows for several batches.
    for (int n = 0; n < 5000; ++n) {
        const TableRow& row = rows[n % 2];
        // The integer is offset by the row number, so row 4 holds -5+4 and no two integer rows
        // look alike.
        if (const auto* i = std::get_if<std::int64_t>(&row[0]))
            out.integer(*i + n);
        else
            out.null();
        out.text(std::get<std::string>(row[1]));
        if (const auto* d = std::get_if<double>(&row[2]))
            out.real(*d);
        else
            out.null();
        out.endRow();
        // An alive frame between rows, once a second has passed: the rows before it go first.
        if (n == 2500) {
            // Sleeping 1.1 s puts the call past the one-second mark, so alive must write; the
            // larger byte count shows it did.
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            const std::size_t before = bytes.size();
            out.alive();
            EXPECT_GT(bytes.size(), before);
        }
    }
    out.tableEnd();

    // Pieces of 1 and 7 bytes split every frame at many points; the whole size feeds it in one
    // call.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, bytes.size()}) {
        DecodedTable table;
        ASSERT_TRUE(decode(bytes, piece, table)) << piece;
        ASSERT_EQ(table.rows.size(), 5000u);
        // Row 3 is odd, so it carries the null, empty text and null shape unchanged.
        EXPECT_EQ(table.rows[3], rows[1]);
        EXPECT_EQ(table.rows[4], (TableRow{std::int64_t{-5 + 4}, std::string("가나"), 1.5}));
        EXPECT_EQ(table.columns.size(), 3u);
    }
    // Every cut: either refused or not whole; never whole.
    for (std::size_t cut = 0; cut < bytes.size(); cut += cut < 300 ? 1 : 997) {
        DecodedTable table;
        try {
            // A cut answer may either throw TableReadError or decode as not complete; both pass,
            // and only a complete answer fails.
            EXPECT_FALSE(decode(bytes.substr(0, cut), bytes.size(), table)) << cut;
        } catch (const TableReadError&) {
        }
    }
    DecodedTable table;
    // A byte after the table's end, or a table list after it, is refused: one table's answer ends
    // with the table.
    EXPECT_THROW(decode(bytes + "x", bytes.size(), table), TableReadError);
    EXPECT_THROW(decode(bytes + encodeTableList({"a"}), bytes.size(), table), TableReadError);
    try {
        // An error frame raises TableReadError carrying its text, even when fed three bytes at a
        // time.
        decode(encodeError("bad file"), 3, table);
        ADD_FAILURE() << "an error answer passed";
    } catch (const TableReadError& e) {
        EXPECT_STREQ(e.what(), "bad file");
    }
}

// Every table in one answer: a table that gains columns between its rows, a fresh start that
// drops what came before it, the list at the end. Its frames make no answer of one table.
TEST(ReaderAnswer, EveryTableComesAcrossWithItsWideningsAndFreshStarts) {
    std::string bytes;
    AnswerWriter out([&](std::string_view b) {
        bytes.append(b);
        return true;
    });
    // Writes a table of one text column; after row rows/2 it widens to three columns, and every
    // later row fills the two new ones with null. For 5000 rows the widening follows row 2500, so
    // row 2500 has one value and row 2501 has three.
    auto table = [&](const std::string& name, int rows) {
        out.tableHead(name, {{"a", ColumnKind::Text}});
        for (int n = 0; n < rows; ++n) {
            out.text("가" + std::to_string(n));
            if (n > rows / 2) {
                out.null();
                out.null();
            }
            out.endRow();
            if (n == rows / 2)
                out.widen({{"F2", ColumnKind::Text}, {"F3", ColumnKind::Text}});
        }
        out.tableEnd();
    };
    // The three-row table before the fresh start must vanish, since the restart handler clears
    // everything read so far.
    table("dropped$", 3);
    out.restart();
    table("x$", 5000);
    // A table with a head and no rows still comes across, marked ended.
    out.tableHead("empty$", {{"F1", ColumnKind::Text}});
    out.tableEnd();
    out.tableList({"x$", "empty$"});

    for (std::size_t piece : {std::size_t{1}, std::size_t{13}, bytes.size()}) {
        struct Table {
            std::string name;
            std::vector<std::string> columns;
            std::vector<TableRow> rows;
            bool ended = false;
        };
        std::vector<Table> tables;
        std::vector<std::string> names;
        std::string next;
        // First set as in decode; the second set takes a table's name before its head, then its
        // widenings, its end and a fresh start.
        AnswerReader reader({[&](std::vector<std::string> list) { names = std::move(list); },
                             [&](const std::vector<TableColumn>& columns) {
                                 tables.push_back({next, {}, {}, false});
                                 for (const auto& c : columns)
                                     tables.back().columns.push_back(c.name);
                             },
                             [&](const TableRow& row) { tables.back().rows.push_back(row); }},
                            {[&](const std::string& name) { next = name; },
                             [&](const std::vector<TableColumn>& columns) {
                                 for (const auto& c : columns)
                                     tables.back().columns.push_back(c.name);
                             },
                             [&] { tables.back().ended = true; }, [&] { tables.clear(); }});
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            // The answer is not complete until its last piece, ending in the list frame, has been
            // fed.
            EXPECT_FALSE(reader.complete());
            reader.feed(std::string_view(bytes).substr(at, piece));
        }
        ASSERT_TRUE(reader.complete()) << piece;
        EXPECT_EQ(names, (std::vector<std::string>{"x$", "empty$"}));
        ASSERT_EQ(tables.size(), 2u);
        EXPECT_EQ(tables[0].name, "x$");
        EXPECT_EQ(tables[0].columns, (std::vector<std::string>{"a", "F2", "F3"}));
        ASSERT_EQ(tables[0].rows.size(), 5000u);
        EXPECT_EQ(tables[0].rows[2500], (TableRow{std::string("가2500")}));
        EXPECT_EQ(tables[0].rows[2501],
                  (TableRow{std::string("가2501"), FieldValue{}, FieldValue{}}));
        EXPECT_TRUE(tables[0].ended);
        EXPECT_EQ(tables[1].name, "empty$");
        EXPECT_TRUE(tables[1].rows.empty());
        EXPECT_TRUE(tables[1].ended);
    }
    // Read as the answer of one table, the first table's end is its end.
    DecodedTable one;
    // Read with one-table handlers, the whole answer is refused: the first table's end is the end,
    // and bytes follow it.
    EXPECT_THROW(decode(bytes, bytes.size(), one), TableReadError);
}

TEST(ReaderAnswer, TheListOfTables) {
    std::vector<std::string> names;
    // Only the list handler is set; a list alone is a complete answer.
    AnswerReader reader({[&](std::vector<std::string> list) { names = std::move(list); }, {}, {}});
    reader.feed(encodeTableList({"a", "고객코드"}));
    EXPECT_TRUE(reader.complete());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "고객코드"}));
}

// A frame that asks for more than any file's table needs is refused before anything is held:
// its size, a table's columns (at the open and as it widens), a list's names, the text of the
// rows.
TEST(ReaderAnswer, AFrameThatAsksForMoreThanATableNeedsIsRefusedAtOnce) {
    // A frame is a tag byte, a four-byte length in the machine's byte order, then the payload; the
    // length is passed separately so a frame can claim more than it holds.
    auto frame = [](char tag, const std::string& payload, std::uint32_t length) {
        std::string out(1, tag);
        out.append(reinterpret_cast<const char*>(&length), 4);
        return out + payload;
    };
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto head = [&](std::uint32_t columns) {
        // A head: a one-byte name "t" after its length, the column count, then for each column a
        // kind byte and a zero length.
        std::string payload = u32(1) + "t" + u32(columns);
        for (std::uint32_t i = 0; i < columns; ++i)
            payload += std::string(1, '\3') + u32(0);
        return frame('T', payload, static_cast<std::uint32_t>(payload.size()));
    };
    auto widen = [&](std::uint32_t columns) {
        std::string payload = u32(columns);
        for (std::uint32_t i = 0; i < columns; ++i)
            payload += std::string(1, '\3') + u32(0);
        return frame('W', payload, static_cast<std::uint32_t>(payload.size()));
    };
    auto list = [&](std::uint32_t names) {
        std::string payload = u32(names);
        for (std::uint32_t i = 0; i < names; ++i)
            payload += u32(0);
        return frame('L', payload, static_cast<std::uint32_t>(payload.size()));
    };
    // Two rows of ten characters each, twenty characters of text in all: the bound the text cases
    // test against.
    std::string rows;
    {
        AnswerWriter out([&](std::string_view b) {
            rows.append(b);
            return true;
        });
        out.tableHead("t", {{"a", ColumnKind::Text}});
        out.text("0123456789");
        out.endRow();
        out.text("0123456789");
        out.endRow();
        out.tableEnd();
    }
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t columns; // the bound set; 0: none set
        std::uint64_t text;  // the bound set; 0: none set
        bool refused;
    };
    // A frame of 64 MiB plus one byte is refused from its length alone, and 20 million columns in
    // a 9-byte head from the count before any column arrives. With no bound set, 2000 columns pass
    // and 2001 fail; with 255 set, 256 fail, and so do 200 widened by 56. 65,536 names pass and
    // 65,537 fail. Twenty characters of text pass a bound of 20 and fail one of 19, and a fresh
    // start sets the count back so the rows pass again.
    const Case cases[] = {
        {"a frame of 64 MiB and one byte", frame('R', "", (64u << 20) + 1), 0, 0, true},
        {"a head that claims 20 million columns", frame('T', u32(1) + "t" + u32(20000000), 9), 0, 0,
         true},
        {"a head of SQLite's most columns", head(2000), 0, 0, false},
        {"a head of one more", head(2001), 0, 0, true},
        {"a head of the columns set", head(255), 255, 0, false},
        {"a head of one more than set", head(256), 255, 0, true},
        {"widened to one more than set", head(200) + widen(56), 255, 0, true},
        {"a list of 65,536 tables", list(65536), 0, 0, false},
        {"a list of one more", list(65537), 0, 0, true},
        {"rows of the text set", rows, 0, 20, false},
        {"rows of more text than set", rows, 0, 19, true},
        {"rows, a fresh start, the rows again", rows + frame('Z', "", 0) + rows, 0, 20, false},
    };
    for (const Case& c : cases) {
        // Empty handlers: only whether feed throws matters here.
        AnswerReader reader({{}, {}, {}}, {{}, {}, {}, {}});
        // Zero in a case means the reader keeps its own bound.
        if (c.columns)
            reader.limitColumns(c.columns);
        if (c.text)
            reader.limitText(c.text);
        if (c.refused)
            EXPECT_THROW(reader.feed(c.bytes), GarbledAnswer) << c.what;
        else
            EXPECT_NO_THROW(reader.feed(c.bytes)) << c.what;
    }
}

} // namespace
