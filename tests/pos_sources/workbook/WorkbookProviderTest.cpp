#include "JetFixtures.h"
#include "WorkbookFixtures.h"
#include "pos_sources/workbook/BiffWorkbook.h"
#include "pos_sources/workbook/WorkbookConnection.h"
#include "pos_sources/workbook/XlsReader.h"
#include "pos_sources/workbook/XlsxReader.h"
#include "pos_sources/workbook/modExcel.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace tolvex::testing {
namespace {

using workbook::WorkbookConnection;
using workbook::WorkbookFormat;

constexpr const char* kFillQuery = "SELECT * From [회원목록$] WHERE LEN([휴대전화]) > 8";

std::optional<std::string> text(const FieldValue& v) {
    if (isNull(v))
        return std::nullopt;
    const auto* s = std::get_if<std::string>(&v);
    return s ? *s : std::string("<not text>");
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/tolvex-workbook-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct WriterCase {
    Writer writer;
    WorkbookFormat format;
    const char* extension;
    bool storesFormulaResults;
};

class WorkbookWriters : public ::testing::TestWithParam<WriterCase> {};

// Every writer's workbook reads as the shop sees it: the fill's query, the first table, both
// sheets, text as written, numbers as digits, empty cells as NULL.
TEST_P(WorkbookWriters, MemberWorkbookReadsAsTheShopSeesIt) {
    const WriterCase& c = GetParam();
    TempDir dir;
    std::string file = writeWorkbook(memberWorkbook(), c.writer, dir.path(),
                                     std::string("members.") + c.extension);
    WorkbookConnection connection;
    ASSERT_TRUE(connection.open("cs", file, c.format)) << writerName(c.writer);
    EXPECT_EQ(connection.tableNames(), (std::vector<std::string>{"회원목록$", "기타$"}));
    EXPECT_EQ(ExcelFile_FirstTable(&connection), "회원목록$");

    RecordSet rs = connection.query(kFillQuery, {});
    ASSERT_EQ(rs.columns.size(), 8u);
    EXPECT_EQ(rs.columns[2], "성명");
    EXPECT_EQ(rs.columns[7], "휴대전화");
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> got;
    for (const auto& row : rs.rows)
        got.emplace_back(text(row[2]), text(row[7]));
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> expected = {
        {"홍길동", "01012345678"},
        {"김철수", "1012345678"},
        {"이영희", "010-1234-5678"},
        {std::nullopt, "01098765432"},
    };
    if (c.storesFormulaResults)
        expected.push_back({"정", "1012345678"});
    expected.push_back({"강", "12345678901234"});
    EXPECT_EQ(got, expected);

    // Other columns: numbers as digits, a fraction as such, text codes as written.
    ASSERT_FALSE(rs.rows.empty());
    EXPECT_EQ(text(rs.rows[0][0]), "1");
    EXPECT_EQ(text(rs.rows[0][1]), "0001");
    EXPECT_EQ(text(rs.rows.back()[4]), "1.5");

    RecordSet other = connection.query("SELECT * FROM [기타$]", {});
    ASSERT_EQ(other.rows.size(), 1u);
    EXPECT_EQ(text(other.rows[0][0]), "x");
    EXPECT_EQ(text(other.rows[0][1]), "2");
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WorkbookWriters,
    ::testing::Values(WriterCase{Writer::Xlwt, WorkbookFormat::Xls, "xls", false},
                      WriterCase{Writer::Openpyxl, WorkbookFormat::Xlsx, "xlsx", false},
                      WriterCase{Writer::LibXlsxWriter, WorkbookFormat::Xlsx, "xlsx", true}),
    [](const auto& info) { return std::string(writerName(info.param.writer)); });

TEST(WorkbookProvider, ASheetWithoutTheMobileColumnFailsLikeJet) {
    TempDir dir;
    FixtureWorkbook book = {{"명단", {{"이름", "전화"}, {"홍", "01012345678"}}}};
    std::string file = writeWorkbook(book, Writer::Openpyxl, dir.path(), "m.xlsx");
    WorkbookConnection connection;
    ASSERT_TRUE(connection.open("cs", file, WorkbookFormat::Xlsx));
    try {
        connection.query("SELECT * From [명단$] WHERE LEN([휴대전화]) > 8", {});
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number, -2147217904);
        EXPECT_STREQ(e.what(), "No value given for one or more required parameters.");
    }
    EXPECT_THROW(connection.query("SELECT * From [없는시트$]", {}), DbError);
}

TEST(WorkbookProvider, SheetNamesWithQuotesAreNamesOnly) {
    TempDir dir;
    FixtureWorkbook book = {{"회원's \"명단\"", {{"휴대전화", "x"}, {"01012345678", "1"}}},
                            {"Other", {{"x"}, {"y"}}}};
    std::string file = writeWorkbook(book, Writer::LibXlsxWriter, dir.path(), "b.xlsx");
    WorkbookConnection connection;
    ASSERT_TRUE(connection.open("cs", file, WorkbookFormat::Xlsx));
    EXPECT_EQ(ExcelFile_FirstTable(&connection), "회원's \"명단\"$");
    RecordSet rs =
        connection.query("SELECT * From [회원's \"명단\"$] WHERE LEN([휴대전화]) > 8", {});
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(text(rs.rows[0][0]), "01012345678");
}

TEST(WorkbookProvider, NothingChangesTheWorkbook) {
    TempDir dir;
    std::string file = writeWorkbook(memberWorkbook(), Writer::Xlwt, dir.path(), "m.xls");
    WorkbookConnection connection;
    ASSERT_TRUE(connection.open("cs", file, WorkbookFormat::Xls));
    EXPECT_THROW(connection.execute("DELETE FROM [회원목록$]", {}), DbError);
    EXPECT_THROW(connection.query("ATTACH DATABASE 'x.db' AS x", {}), DbError);
    EXPECT_EQ(connection.query(kFillQuery, {}).rows.size(), 5u);
}

TEST(WorkbookProvider, HeaderCellsEmptyOrRepeatedGetColumnNumbers) {
    TempDir dir;
    FixtureWorkbook book = {{"S", {{"a", std::nullopt, "a"}, {"1", "2", "3", "4"}}}};
    std::string file = writeWorkbook(book, Writer::Openpyxl, dir.path(), "h.xlsx");
    WorkbookConnection connection;
    ASSERT_TRUE(connection.open("cs", file, WorkbookFormat::Xlsx));
    RecordSet rs = connection.query("SELECT * FROM [S$]", {});
    EXPECT_EQ(rs.columns, (std::vector<std::string>{"a", "F2", "F3", "F4"}));
}

std::string inlineCell(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

std::vector<std::optional<std::string>> texts(const Row& row) {
    std::vector<std::optional<std::string>> out;
    for (const auto& v : row)
        out.push_back(text(v));
    return out;
}

// The rows of a sheet read as Jet reads them, whatever order its cells come in: rows and
// cells out of order, a cell given twice (the later stands), a row wider than the header, an
// empty row between. A sheet out of order after one in order leaves both whole.
TEST(WorkbookProvider, CellsInAnyOrderReadAsTheSheetShowsThem) {
    const std::string header =
        "<row r=\"1\">" + inlineCell("A1", "성명") + inlineCell("C1", "휴대전화") + "</row>";
    const std::string second =
        "<row r=\"2\">" + inlineCell("A2", "홍") + inlineCell("C2", "01012345678") + "</row>";
    const std::string secondTwice = "<row r=\"2\">" + inlineCell("A2", "홍") +
                                    inlineCell("C2", "x") + inlineCell("C2", "01012345678") +
                                    "</row>";
    const std::string fourth =
        "<row r=\"4\">" + inlineCell("A4", "김") + "<c r=\"E4\"><v>7</v></c></row>";
    const std::string inOrder = header + second + fourth;
    const std::string outOfOrder = fourth + header + secondTwice;
    using Texts = std::vector<std::optional<std::string>>;
    const std::vector<Texts> expected = {
        {"홍", std::nullopt, "01012345678", std::nullopt, std::nullopt},
        Texts(5, std::nullopt),
        {"김", std::nullopt, std::nullopt, std::nullopt, "7"},
    };
    const std::vector<std::vector<std::pair<std::string, std::string>>> packages = {
        {{"차례", inOrder}},
        {{"차례", outOfOrder}},
        {{"앞", inOrder}, {"차례", outOfOrder}},
    };
    for (std::size_t i = 0; i < packages.size(); ++i) {
        SCOPED_TRACE(i);
        TempDir dir;
        const std::string file = dir.path() + "/order.xlsx";
        writeXlsxPackage(file, packages[i]);
        WorkbookConnection connection;
        ASSERT_TRUE(connection.open("cs", file, WorkbookFormat::Xlsx));
        for (const auto& [sheet, xml] : packages[i]) {
            RecordSet rs = connection.query("SELECT * FROM [" + sheet + "$]", {});
            EXPECT_EQ(rs.columns, (std::vector<std::string>{"성명", "F2", "휴대전화", "F4", "F5"}));
            ASSERT_EQ(rs.rows.size(), expected.size());
            for (std::size_t r = 0; r < expected.size(); ++r)
                EXPECT_EQ(texts(rs.rows[r]), expected[r]) << r;
        }
    }
}

// Every column of a sheet gets a name of its own whatever its header row holds: a header
// keeps its name, an empty or repeated one gets "F" and its number unless that is taken
// (names compare without regard to case), also for columns a row further down adds; a NUL in
// a header (Excel stores "_x0000_") is left out of the name, other control characters stay.
// The member sheet and a sheet read by name alike.
TEST(WorkbookProvider, EveryColumnGetsADistinctNameWhateverTheHeadersHold) {
    struct NameCase {
        std::string rows;
        std::vector<std::string> columns;
    };
    auto row = [](int r, const std::vector<std::pair<char, std::string>>& cells) {
        std::string xml = "<row r=\"" + std::to_string(r) + "\">";
        for (const auto& [column, text] : cells)
            xml += inlineCell(std::string(1, column) + std::to_string(r), text);
        return xml + "</row>";
    };
    const std::vector<NameCase> cases = {
        {row(1, {{'A', "F2"}}) + row(2, {{'A', "1"}, {'B', "2"}}), {"F2", "F2_1"}},
        {row(1, {{'A', "F3"}, {'B', "a"}, {'C', "A"}}) + row(2, {{'A', "1"}, {'C', "2"}}),
         {"F3", "a", "F3_1"}},
        {row(1, {{'B', "F1"}}) + row(2, {{'A', "1"}, {'B', "2"}}), {"F1_1", "F1"}},
        {row(1, {{'A', "F4"}}) + row(2, {{'A', "1"}, {'D', "2"}}), {"F4", "F2", "F3", "F4_1"}},
        {row(1, {{'A', "F4"}}) + row(2, {{'A', "1"}}) + row(3, {{'D', "2"}}),
         {"F4", "F2", "F3", "F4_1"}},
        {row(1, {{'A', "성명_x0000_"}, {'B', "_x0000_"}, {'C', "a_x0000_b"}}) +
             row(2, {{'A', "1"}, {'C', "2"}}),
         {"성명", "F2", "ab"}},
        {row(1, {{'A', "_x0001_a\tb_x001F_"}, {'B', "줄1\n줄2"}, {'C', "x_x007F_"}}) +
             row(2, {{'A', "1"}, {'C', "2"}}),
         {"\x01"
          "a\tb\x1F",
          "줄1\n줄2", "x\x7F"}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.rows);
        TempDir dir;
        const std::string file = dir.path() + "/names.xlsx";
        writeXlsxPackage(file, {{"첫", c.rows}, {"둘", c.rows}});
        WorkbookConnection connection;
        ASSERT_TRUE(connection.open("cs", file, WorkbookFormat::Xlsx));
        for (const char* table : {"[첫$]", "[둘$]"})
            try {
                RecordSet rs = connection.query(std::string("SELECT * FROM ") + table, {});
                EXPECT_EQ(rs.columns, c.columns) << table;
                std::size_t values = 0;
                for (const auto& r : rs.rows)
                    for (const auto& v : texts(r))
                        values += v.has_value();
                EXPECT_EQ(values, 2u) << table;
                // Each column is found by its name.
                std::string select;
                for (const auto& name : c.columns)
                    select += (select.empty() ? "SELECT [" : ", [") + name + "]";
                EXPECT_EQ(connection.query(select + " FROM " + table, {}).columns, c.columns);
            } catch (const DbError& e) {
                ADD_FAILURE() << table << ": " << e.what();
            }
    }
}

// A sheet of a small file whose one text repeated unpacks far past what the program holds is
// refused with the damaged-file error before the program holds it, and its reader, still
// sending, is ended: the rest of its answer does not run into the next statement, which
// reads another sheet. The same text fewer times reads.
TEST(WorkbookProvider, TextFarBeyondTheFileIsRefusedAndItsReaderEnded) {
    const std::string longest(32767, 'x'); // Excel's longest text
    for (std::size_t rows : {std::size_t{100}, std::size_t{4200}}) {
        SCOPED_TRACE(rows);
        TempDir dir;
        const std::string file = dir.path() + "/repeated.xlsx";
        writeRepeatedTextXlsx(file, longest, rows);
        WorkbookConnection connection;
        ASSERT_TRUE(connection.open("cs", file, WorkbookFormat::Xlsx));
        try {
            EXPECT_EQ(connection.query("SELECT count(*) FROM [S$]", {}).rows,
                      (std::vector<Row>{{std::int64_t{100}}}));
            EXPECT_EQ(rows, 100u) << "read whole";
        } catch (const DbError& e) {
            EXPECT_EQ(rows, 4200u) << e.what();
            EXPECT_STREQ(e.what(), "External table is not in the expected format.");
        }
        try {
            RecordSet rs = connection.query("SELECT * FROM [작은$]", {});
            EXPECT_EQ(rs.columns, std::vector<std::string>{"메모"});
            ASSERT_EQ(rs.rows.size(), 1u);
            EXPECT_EQ(text(rs.rows[0][0]), "x");
        } catch (const DbError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(connection.query(kFillQuery, {}).rows.size(), 1u);
    }
}

// The reader reads the file it opened: a file put in its place after the open (renamed over
// it, as a save does) changes nothing of the sheets read later, in either format.
TEST(WorkbookProvider, SheetsReadLaterComeFromTheFileThatWasOpened) {
    for (Writer writer : {Writer::Xlwt, Writer::Openpyxl}) {
        SCOPED_TRACE(writerName(writer));
        const bool xlsx = writer != Writer::Xlwt;
        const char* name = xlsx ? "open.xlsx" : "open.xls";
        TempDir dir;
        FixtureWorkbook opened = {{"회원목록", {{"휴대전화"}, {"01012345678"}}},
                                  {"둘", {{"메모"}, {"처음"}}}};
        FixtureWorkbook other = {{"회원목록", {{"휴대전화"}, {"01099998888"}}},
                                 {"둘", {{"메모"}, {"나중"}}}};
        const std::string file = writeWorkbook(opened, writer, dir.path(), name);
        const std::string later = writeWorkbook(other, writer, dir.path(), std::string("x") + name);
        WorkbookConnection connection;
        ASSERT_TRUE(connection.open("cs", file, xlsx ? WorkbookFormat::Xlsx : WorkbookFormat::Xls));
        std::filesystem::rename(later, file);
        RecordSet rs = connection.query("SELECT * FROM [둘$]", {});
        ASSERT_EQ(rs.rows.size(), 1u);
        EXPECT_EQ(text(rs.rows[0][0]), "처음");
    }
}

// Sheets beside the member sheet are read only when a statement uses them: seventeen small
// sheets whose one far cell would make a million empty rows of 255 columns each do not stand
// in the way of the member sheet (read whole at the open, they took gigabytes and failed it).
TEST(WorkbookProvider, SheetsBesideTheFirstAreReadOnlyWhenUsed) {
    const std::string member = "<row r=\"1\">" + inlineCell("A1", "휴대전화") +
                               "</row><row r=\"2\">" + inlineCell("A2", "01012345678") + "</row>";
    const std::string far = "<row r=\"1\">" + inlineCell("A1", "메모") +
                            "</row><row r=\"1048576\"><c r=\"IU1048576\"><v>1</v></c></row>";
    const std::string small = "<row r=\"1\">" + inlineCell("A1", "메모") + "</row><row r=\"2\">" +
                              inlineCell("A2", "x") + "</row>";
    std::vector<std::pair<std::string, std::string>> sheets = {{"회원목록", member}};
    for (int i = 0; i < 17; ++i)
        sheets.emplace_back("먼셀" + std::to_string(i), far);
    sheets.emplace_back("작은", small);
    TempDir dir;
    const std::string file = dir.path() + "/far.xlsx";
    writeXlsxPackage(file, sheets);
    WorkbookConnection connection;
    ASSERT_TRUE(connection.open("cs", file, WorkbookFormat::Xlsx));
    EXPECT_EQ(connection.tableNames().size(), sheets.size());
    EXPECT_EQ(connection.query(kFillQuery, {}).rows.size(), 1u);
    RecordSet rs = connection.query("SELECT * FROM [작은$]", {});
    EXPECT_EQ(rs.columns, std::vector<std::string>{"메모"});
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(text(rs.rows[0][0]), "x");
}

struct BadFileCase {
    const char* name;
    std::string bytes;
    WorkbookFormat format;
};

TEST(WorkbookProvider, DamagedEncryptedAndForeignFilesDoNotOpen) {
    TempDir dir;
    // An encrypted workbook: its globals carry a FILEPASS record.
    std::string encryptedStream =
        biffRecord(0x0809, std::string("\x00\x06\x05\x00", 4) + std::string(12, '\0')) +
        biffRecord(0x002F, std::string(54, '\x01')) + biffRecord(0x000A, "");
    writeCompoundFile(dir.path() + "/encrypted.xls", {{"Workbook", encryptedStream}});
    // An encrypted .xlsx is a compound file with the encrypted package inside.
    writeCompoundFile(dir.path() + "/encrypted.xlsx",
                      {{"EncryptionInfo", std::string(200, '\x04')},
                       {"EncryptedPackage", std::string(4096, '\x55')}});
    std::string xlsx = writeWorkbook(memberWorkbook(), Writer::Openpyxl, dir.path(), "ok.xlsx");
    std::string xls = writeWorkbook(memberWorkbook(), Writer::Xlwt, dir.path(), "ok.xls");
    std::string xlsxBytes = readBytes(xlsx);
    std::string xlsBytes = readBytes(xls);

    const std::vector<BadFileCase> cases = {
        {"garbage.xls", std::string(3000, 'g'), WorkbookFormat::Xls},
        {"garbage.xlsx", std::string(3000, 'g'), WorkbookFormat::Xlsx},
        {"empty.xls", "", WorkbookFormat::Xls},
        {"empty.xlsx", "", WorkbookFormat::Xlsx},
        {"cut.xlsx", xlsxBytes.substr(0, xlsxBytes.size() / 2), WorkbookFormat::Xlsx},
        {"cut.xls", xlsBytes.substr(0, 1024), WorkbookFormat::Xls},
        {"xlsx-as-xls.xls", xlsxBytes, WorkbookFormat::Xls},
        {"xls-as-xlsx.xlsx", xlsBytes, WorkbookFormat::Xlsx},
    };
    for (const auto& c : cases) {
        writeBytes(dir.path() + "/" + c.name, c.bytes);
        WorkbookConnection connection;
        EXPECT_FALSE(connection.open("cs", dir.path() + "/" + c.name, c.format)) << c.name;
        EXPECT_FALSE(connection.isOpen()) << c.name;
    }
    for (const auto& [name, format] : {std::pair{"encrypted.xls", WorkbookFormat::Xls},
                                       std::pair{"encrypted.xlsx", WorkbookFormat::Xlsx}}) {
        WorkbookConnection connection;
        EXPECT_FALSE(connection.open("cs", dir.path() + "/" + name, format)) << name;
    }
}

// Files found by fuzzing: one made FreeXL crash, one has a part cut short in the middle of a
// tag, one claims a packed part of 1.8 GB (which the zip reader would allocate). None opens,
// and this process goes on.
TEST(WorkbookProvider, FilesThatCrashedTheReadersDoNotOpen) {
    const std::string data =
        std::string(std::getenv("TOLVEX_SOURCE_DIR")) + "/tests/pos_sources/workbook/data/";
    WorkbookConnection xls;
    EXPECT_FALSE(xls.open("cs", data + "freexl-crash.xls", WorkbookFormat::Xls));
    WorkbookConnection xlsx;
    EXPECT_FALSE(xlsx.open("cs", data + "cut-part.xlsx", WorkbookFormat::Xlsx));
    EXPECT_THROW(workbook::readXlsxBytes(readBytes(data + "cut-part.xlsx")),
                 workbook::WorkbookReadError);
    EXPECT_THROW(workbook::readXlsxBytes(readBytes(data + "lying-packed-size.xlsx")),
                 workbook::WorkbookReadError);
}

TEST(WorkbookProvider, StoredFormulaResultsOfEveryKindAreRead) {
    auto formula = [](std::uint16_t row, std::uint16_t col, const std::string& result) {
        std::string d;
        d += static_cast<char>(row & 0xFF);
        d += static_cast<char>(row >> 8);
        d += static_cast<char>(col & 0xFF);
        d += static_cast<char>(col >> 8);
        d += std::string(2, '\0');
        d += result;
        d += std::string(2 + 4 + 2, '\0');
        return biffRecord(0x0006, d);
    };
    auto special = [](char kind, char value) {
        return std::string{kind, 0, value, 0, 0, 0, '\xFF', '\xFF'};
    };
    double number = 1012345678;
    std::string numberBytes(reinterpret_cast<const char*>(&number), 8);
    std::string bof =
        biffRecord(0x0809, std::string("\x00\x06\x05\x00", 4) + std::string(12, '\0'));
    std::string sheetBof =
        biffRecord(0x0809, std::string("\x00\x06\x10\x00", 4) + std::string(12, '\0'));
    // Globals: one worksheet "회" (UTF-16), whose BOF follows the globals' EOF.
    std::string name = std::string("\x01\x01", 2) + std::string("\x8C\xD6", 2);
    std::string boundSheetData = std::string(4, '\0') + std::string(2, '\0') + name;
    std::size_t sheetOffset = bof.size() + 4 + boundSheetData.size() + 4;
    boundSheetData[0] = static_cast<char>(sheetOffset & 0xFF);
    boundSheetData[1] = static_cast<char>((sheetOffset >> 8) & 0xFF);
    std::string stream = bof + biffRecord(0x0085, boundSheetData) + biffRecord(0x000A, "");
    ASSERT_EQ(stream.size(), sheetOffset);
    // A text result split over a CONTINUE record, switching to two-byte characters.
    std::string stringRecord = biffRecord(0x0207, std::string("\x05\x00\x00", 3) + "010") +
                               biffRecord(0x003C, std::string("\x01", 1) + std::string("-\x00"
                                                                                       "1\x00",
                                                                                       4));
    stream += sheetBof + formula(1, 7, numberBytes) + formula(2, 7, special(0, 0)) + stringRecord +
              formula(3, 7, special(1, 1)) + formula(4, 7, special(2, 7)) +
              formula(5, 7, special(3, 0)) + biffRecord(0x000A, "");

    workbook::WorkbookBuilder builder;
    workbook::readBiffWorkbook(stream, builder);
    workbook::Workbook book = builder.take();
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].name, "회");
    std::vector<workbook::CellText> column;
    for (const auto& row : book.sheets[0].rows())
        column.push_back(row.size() > 7 ? row[7] : std::nullopt);
    EXPECT_EQ(column, (std::vector<workbook::CellText>{std::nullopt, "1012345678", "010-1", "TRUE",
                                                       std::nullopt, ""}));
}

TEST(WorkbookProvider, NumbersReadAsText) {
    using workbook::numberText;
    EXPECT_EQ(numberText(1012345678), "1012345678");
    EXPECT_EQ(numberText(12345678901234), "12345678901234");
    EXPECT_EQ(numberText(-3), "-3");
    EXPECT_EQ(numberText(-0.0), "0");
    EXPECT_EQ(numberText(1.5), "1.5");
    EXPECT_EQ(numberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(numberText(1e20), "1E+20");
}

TEST(WorkbookProvider, BracketedNamesBecomeEngineNames) {
    std::vector<std::string> names;
    EXPECT_EQ(
        workbook::engineSql("SELECT * From [a]]b$] WHERE LEN([휴대전화]) > 8 AND x = '[y]'", names),
        "SELECT * From \"a]b$\" WHERE LEN(\"휴대전화\") > 8 AND x = '[y]'");
    EXPECT_NE(std::find(names.begin(), names.end(), "a]b$"), names.end());
    names.clear();
    EXPECT_EQ(workbook::engineSql("SELECT [x\"y] FROM [unclosed", names),
              "SELECT \"x\"\"y\" FROM \"unclosed\"");
}

// Structures of genuine .xls files that FreeXL 1.0.6 refuses: a chart embedded in a worksheet
// (a substream of its own inside the sheet's; the sheet's records go on after it) and a
// DIMENSION record smaller than the cells. Every sheet and cell reads as without them.
TEST(WorkbookProvider, XlsStructuresThatFreeXlRefusedReadEverySheetAndCell) {
    for (int structure = 0; structure < 2; ++structure) {
        SCOPED_TRACE(structure == 0 ? "chart" : "dimension");
        TempDir dir;
        FixtureWorkbook plain = memberWorkbook();
        FixtureWorkbook changed = plain;
        (structure == 0 ? changed[0].chart : changed[0].smallDimension) = true;
        std::string with = writeWorkbook(changed, Writer::Xlwt, dir.path(), "changed.xls");
        std::string without = writeWorkbook(plain, Writer::Xlwt, dir.path(), "plain.xls");
        ASSERT_NE(readBytes(with), readBytes(without));
        WorkbookConnection connection;
        ASSERT_TRUE(connection.open("cs", with, WorkbookFormat::Xls));
        EXPECT_EQ(connection.tableNames(), (std::vector<std::string>{"회원목록$", "기타$"}));
        EXPECT_EQ(connection.query(kFillQuery, {}).rows.size(), 5u);
        // Cell by cell as the same workbook without them; a chart's cached values stay out.
        workbook::Workbook a = workbook::readXlsFile(with);
        workbook::Workbook b = workbook::readXlsFile(without);
        ASSERT_EQ(a.sheets.size(), 2u);
        ASSERT_EQ(b.sheets.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(a.sheets[i].name, b.sheets[i].name);
            EXPECT_EQ(a.sheets[i].rows(), b.sheets[i].rows()) << a.sheets[i].name;
        }
        EXPECT_EQ(a.sheets[0].rows().at(0).at(0), "번호");
    }
}

// A shared string longer than a record goes on over several CONTINUE records.
TEST(WorkbookProvider, LongSharedStringsReadWhole) {
    TempDir dir;
    std::string korean, latin(20000, 'a');
    for (int i = 0; i < 9000; ++i)
        korean += "가";
    FixtureWorkbook book = {{"S", {{"메모"}, {korean.c_str()}, {latin.c_str()}, {"끝"}}}};
    workbook::Workbook read =
        workbook::readXlsFile(writeWorkbook(book, Writer::Xlwt, dir.path(), "long.xls"));
    ASSERT_EQ(read.sheets.at(0).rows().size(), 4u);
    EXPECT_EQ(read.sheets[0].rows()[1].at(0), korean);
    EXPECT_EQ(read.sheets[0].rows()[2].at(0), latin);
    EXPECT_EQ(read.sheets[0].rows()[3].at(0), "끝");
}

// A record of a workbook stream: where its header begins, its type and its data's size.
struct StreamRecord {
    unsigned id;
    std::size_t at;
    std::size_t size;
};

std::vector<StreamRecord> streamRecords(const std::string& stream) {
    std::vector<StreamRecord> out;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const auto byte = [&](std::size_t i) {
            return static_cast<unsigned>(static_cast<unsigned char>(stream[i]));
        };
        StreamRecord r{byte(at) | (byte(at + 1) << 8u), at, byte(at + 2) | (byte(at + 3) << 8u)};
        out.push_back(r);
        at += 4 + r.size;
    }
    return out;
}

// The nth record of the type at or after `from`.
StreamRecord recordOf(const std::string& stream, unsigned id, std::size_t from = 0,
                      std::size_t nth = 0) {
    for (const StreamRecord& r : streamRecords(stream))
        if (r.id == id && r.at >= from && nth-- == 0)
            return r;
    ADD_FAILURE() << "no record " << id;
    return {id, 0, 0};
}

void zero(std::string& stream, std::size_t at, std::size_t count) {
    stream.replace(at, std::min(count, stream.size() - at), std::min(count, stream.size() - at),
                   '\0');
}

// Zeros over whole records from the one at `from`, at least `count` bytes and a multiple of
// four: read as records of type 0 and size 0, they end where a record begins.
void zeroRecords(std::string& stream, std::size_t from, std::size_t count) {
    std::size_t end = from;
    for (const StreamRecord& r : streamRecords(stream))
        if (r.at >= from && (end - from < count || (end - from) % 4 != 0))
            end = r.at + 4 + r.size;
    zero(stream, from, end - from);
}

std::size_t u32At(const std::string& s, std::size_t at) {
    std::size_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= std::size_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

void putU32(std::string& s, std::size_t at, std::size_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A member list as xlwt writes it: shared strings, cells of every common kind, two sheets;
// "end-of-list" is the last shared string.
FixtureWorkbook damageWorkbook() {
    const char* family[] = {"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임"};
    const char* given[] = {"민서", "서준", "예린", "도윤", "하은", "지호", "수아", "현우"};
    FixtureSheet members{
        "회원목록", {{"번호", "회원코드", "성명", "성별", "생일", "전화번호", "주소", "휴대전화"}}};
    for (int i = 1; i <= 200; ++i) {
        char code[8], phone[16], mobile[16], address[32];
        std::snprintf(code, sizeof code, "%04d", i);
        std::snprintf(phone, sizeof phone, "02-123-%04d", i);
        std::snprintf(mobile, sizeof mobile, "010%08d", 12340000 + i);
        std::snprintf(address, sizeof address, "서울시 %d번지", i);
        const std::string name = std::string(family[i % 10]) + given[(i / 10) % 8] + given[i % 8];
        members.rows.push_back({double(i), code, name.c_str(), i % 2 ? "남" : "여",
                                double(19800101 + i), phone, address, mobile});
    }
    FixtureSheet other{"기타", {{"메모", "값"}, {"x", 2.0}, {"end-of-list", 3.5}}};
    return {members, other};
}

// Every cell of both sheets as the provider reads them; nullopt when the file does not open.
std::optional<std::vector<std::vector<std::optional<std::string>>>>
providerCells(const std::string& file) {
    WorkbookConnection connection;
    if (!connection.open("cs", file, WorkbookFormat::Xls))
        return std::nullopt;
    std::vector<std::vector<std::optional<std::string>>> cells;
    for (const char* sheet : {"회원목록", "기타"}) {
        try {
            RecordSet rs = connection.query(std::string("SELECT * FROM [") + sheet + "$]", {});
            cells.push_back(
                std::vector<std::optional<std::string>>(rs.columns.begin(), rs.columns.end()));
            for (const auto& row : rs.rows)
                cells.push_back(texts(row));
        } catch (const DbError& e) {
            cells.push_back({sheet, e.what()});
        }
    }
    return cells;
}

struct StreamDamage {
    const char* name;
    std::function<void(std::string&)> apply;
};

// A workbook stream whose records do not parse to the end is damaged: however much of it
// still reads, the file is refused, never read as a success with rows or cells missing.
// Streams a writer may leave that are sound still read whole.
TEST(WorkbookProvider, XlsWhoseRecordsDoNotParseToTheEndIsRefused) {
    TempDir dir;
    const std::string written =
        writeWorkbook(damageWorkbook(), Writer::Xlwt, dir.path(), "members.xls");
    std::string sound;
    workbook::readWorkbookStream(written, [&](std::string_view stream) { sound.assign(stream); });
    const auto whole = providerCells(written);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 1u + 200 + 1 + 2);

    const StreamRecord sst = recordOf(sound, 0x00FC);
    ASSERT_GT(sst.size, 1000u);
    const StreamRecord firstSheet = recordOf(sound, 0x0085, 0, 0);
    const StreamRecord secondSheet = recordOf(sound, 0x0085, 0, 1);
    const std::size_t firstAt = u32At(sound, firstSheet.at + 4);
    const std::size_t secondAt = u32At(sound, secondSheet.at + 4);
    const std::size_t last = sound.find("end-of-list");
    ASSERT_NE(last, std::string::npos);
    ASSERT_EQ(sound.substr(last - 3, 3), std::string("\x0B\x00\x00", 3));
    const StreamRecord sstContinue = recordOf(sound, 0x003C, sst.at);
    ASSERT_EQ(sstContinue.at, sst.at + 4 + sst.size);
    ASSERT_LT(last, recordOf(sound, 0x000A, sst.at).at); // the table's last string

    const std::vector<StreamDamage> damaged = {
        // Zeros inside the strings read as empty strings and put the others out of place.
        {"a 4 KiB block zeroed inside the shared strings",
         [&](std::string& s) { zero(s, sst.at + 40, 4096); }},
        // Whole records zeroed: the zeros read as records of type 0, and the walk goes on in
        // step after them.
        {"zeros over cell records",
         [&](std::string& s) { zeroRecords(s, recordOf(s, 0x00FD, firstAt, 50).at, 200); }},
        // Every sheet then read as nested in the globals: both sheets came back empty.
        {"the globals' EOF zeroed",
         [&](std::string& s) { zeroRecords(s, recordOf(s, 0x000A, sst.at).at, 4); }},
        {"zeros where a sheet's BOUNDSHEET says it begins",
         [&](std::string& s) { zeroRecords(s, secondAt, 64); }},
        {"zeros inside the cells of the last sheet",
         [&](std::string& s) { zero(s, recordOf(s, 0x00FD, secondAt, 1).at + 6, 64); }},
        {"a BOUNDSHEET offset that holds no BOF",
         [&](std::string& s) { putU32(s, firstSheet.at + 4, firstAt + 20); }},
        {"a BOUNDSHEET offset past the stream",
         [&](std::string& s) { putU32(s, secondSheet.at + 4, s.size() + 100); }},
        {"the stream ending between records of the last sheet",
         [&](std::string& s) { s.resize(recordOf(s, 0x00FD, secondAt, 1).at); }},
        {"a record running past the stream end",
         [&](std::string& s) { s.resize(recordOf(s, 0x00FD, secondAt, 1).at + 7); }},
        {"a shared string table whose strings end before its bytes do",
         [&](std::string& s) { s[last - 3] = 5; }},
        {"a shared string table that ends inside a string",
         [&](std::string& s) {
             // The last string claims a character more than the table holds.
             s[last - 3] = 12;
         }},
        {"a cell record too short for its fields",
         [&](std::string& s) {
             const StreamRecord label = recordOf(s, 0x00FD, secondAt, 1);
             s.erase(label.at + 4 + 8, 2);
             s[label.at + 2] = 8;
         }},
    };
    for (const StreamDamage& d : damaged) {
        SCOPED_TRACE(d.name);
        std::string stream = sound;
        d.apply(stream);
        const std::string file = dir.path() + "/damaged.xls";
        writeCompoundFile(file, {{"Workbook", stream}});
        const auto cells = providerCells(file);
        EXPECT_FALSE(cells) << "read " << cells->size() << " rows";
        EXPECT_THROW(workbook::readXlsFile(file), workbook::WorkbookReadError);
    }

    const std::vector<StreamDamage> soundCases = {
        {"the stream as written", [](std::string&) {}},
        // Writers pad the stream; what follows the last sheet is no record.
        {"zeros after the last sheet", [](std::string& s) { s += std::string(4096, '\0'); }},
        // A count larger than the strings, the table ending after a whole string: every cell
        // still finds its string.
        {"a shared string count larger than the table",
         [&](std::string& s) { putU32(s, sst.at + 8, u32At(s, sst.at + 8) + 5); }},
    };
    for (const StreamDamage& d : soundCases) {
        SCOPED_TRACE(d.name);
        std::string stream = sound;
        d.apply(stream);
        const std::string file = dir.path() + "/sound.xls";
        writeCompoundFile(file, {{"Workbook", stream}});
        EXPECT_EQ(providerCells(file), whole);
    }
}

std::string le16(std::size_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string bofRecord(std::size_t type) {
    return biffRecord(0x0809, le16(0x0600) + le16(type) + std::string(12, '\0'));
}

// A LABEL cell of one-byte characters, its count given apart from its text.
std::string labelRecord(std::size_t column, std::size_t count, const std::string& text) {
    return biffRecord(0x0204,
                      le16(0) + le16(column) + le16(0) + le16(count) + std::string(1, '\0') + text);
}

// A workbook stream of worksheets "A", "B", ... given by the records between their BOF and
// EOF; `place` may move a sheet's BOUNDSHEET offset (given its own).
std::string handMadeStream(const std::vector<std::string>& sheets,
                           const std::function<std::size_t(std::size_t, std::size_t)>& place) {
    std::string globalsEnd = biffRecord(0x000A, "");
    std::size_t at = bofRecord(0x0005).size() + globalsEnd.size() + sheets.size() * 13;
    std::string bound, body;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::size_t offset = place(i, at);
        bound += biffRecord(0x0085, le16(offset) + le16(offset >> 16) + le16(0) +
                                        std::string("\x01\x00", 2) + std::string(1, char('A' + i)));
        const std::string sheet = bofRecord(0x0010) + sheets[i] + biffRecord(0x000A, "");
        body += sheet;
        at += sheet.size();
    }
    return bofRecord(0x0005) + bound + globalsEnd + body;
}

// Streams whose structure shows them damaged, made by hand where no writer can be led to
// them: each is refused, where each read before as a success without cells it holds.
TEST(WorkbookProvider, XlsStreamsWithBrokenStructureAreRefused) {
    const auto atItsOwn = [](std::size_t, std::size_t own) { return own; };
    const std::string cell = labelRecord(0, 1, "x");
    std::size_t sheetA = 0, sheetB = 0;
    const auto noting = [&](std::size_t i, std::size_t own) {
        (i == 0 ? sheetA : sheetB) = own;
        return own;
    };

    std::string emptyContinue = handMadeStream({labelRecord(0, 2, "a") + biffRecord(0x003C, "") +
                                                biffRecord(0x003C, std::string(1, '\0') + "b")},
                                               atItsOwn);
    // B's BOUNDSHEET says worksheet, its BOF says chart.
    std::string chartBof = handMadeStream({cell, cell}, noting);
    chartBof[sheetB + 6] = 0x20;
    // Sheet A holds a substream of a worksheet's kind (where an embedded chart's would be),
    // and B's offset points at it.
    const std::string nested = cell + bofRecord(0x0010) + cell + biffRecord(0x000A, "");
    std::string inside = handMadeStream({nested, cell}, [&](std::size_t i, std::size_t own) {
        if (i == 0)
            sheetA = own;
        return i == 0 ? own : sheetA + bofRecord(0x0010).size() + cell.size();
    });

    // B's offset is where a sum of 32-bit numbers would wrap.
    const std::string farOffset = handMadeStream({cell, cell}, [](std::size_t i, std::size_t own) {
        return i == 0 ? own : std::size_t{0xFFFFFFFC};
    });

    for (const auto& [name, stream] :
         {std::pair{"a text going on into an empty CONTINUE", emptyContinue},
          std::pair{"a sheet offset just below 4 GiB", farOffset},
          std::pair{"a worksheet whose BOF says chart", chartBof},
          std::pair{"a sheet inside another", inside}}) {
        SCOPED_TRACE(name);
        workbook::WorkbookBuilder builder;
        EXPECT_THROW(workbook::readBiffWorkbook(stream, builder), workbook::WorkbookReadError);
    }

    // The same streams sound read every cell.
    workbook::WorkbookBuilder builder;
    workbook::readBiffWorkbook(handMadeStream({cell, nested}, atItsOwn), builder);
    workbook::Workbook book = builder.take();
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[0].rows(), (std::vector<std::vector<workbook::CellText>>{{"x"}}));
    EXPECT_EQ(book.sheets[1].rows(), (std::vector<std::vector<workbook::CellText>>{{"x"}}));
}

struct DateCase {
    double serial;
    const char* format;
    const char* text;
};

struct DateWriterCase {
    Writer writer;
    WorkbookFormat format;
    const char* extension;
};

class DateCells : public ::testing::TestWithParam<DateWriterCase> {};

// A date or time cell reads as the same text from an .xls and an .xlsx: built-in formats,
// custom formats with date or time tokens, and formats whose letters are only quoted text.
TEST_P(DateCells, ReadAsTheSameTextFromEveryFormat) {
    const DateWriterCase& w = GetParam();
    const std::vector<DateCase> cases = {
        {45063, "yyyy-mm-dd", "2023-05-17"},
        {0.5, "h:mm", "12:00:00"},
        {45063.5, "yyyy-mm-dd hh:mm:ss", "2023-05-17 12:00:00"},
        {45063.75, "m/d/yy h:mm", "2023-05-17 18:00:00"},
        {45063, "mm-dd-yy", "2023-05-17"},
        {45063, "yyyy\"년\" m\"월\" d\"일\"", "2023-05-17"},
        {1.25, "[h]:mm:ss", "06:00:00"},
        {61, "yyyy-mm-dd", "1900-03-01"},
        {45063, "0\" days\"", "45063"},
        {1.5, "0.00", "1.5"},
        {45063, "[Red]0", "45063"},
    };
    for (bool date1904 : {false, true}) {
        // libxlsxwriter writes no workbook in the 1904 date system.
        if (date1904 && w.writer == Writer::LibXlsxWriter)
            continue;
        SCOPED_TRACE(date1904 ? "1904" : "1900");
        FixtureSheet sheet{"날짜", {{"값"}}};
        for (const auto& c : cases)
            sheet.rows.push_back({FixtureCell::formatted(c.serial, c.format)});
        TempDir dir;
        std::string file = writeWorkbook({sheet}, w.writer, dir.path(),
                                         std::string("dates.") + w.extension, date1904);
        WorkbookConnection connection;
        ASSERT_TRUE(connection.open("cs", file, w.format));
        RecordSet rs = connection.query("SELECT * FROM [날짜$]", {});
        ASSERT_EQ(rs.rows.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            std::string expected = cases[i].text;
            // The same serial counts from 1904-01-01 there, 1,462 days later.
            if (date1904 && expected.size() >= 10 && expected[4] == '-')
                expected = i == 7 ? "1904-03-02" : "2027-05-18" + expected.substr(10);
            EXPECT_EQ(text(rs.rows[i][0]), expected) << cases[i].format;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, DateCells,
    ::testing::Values(DateWriterCase{Writer::Xlwt, WorkbookFormat::Xls, "xls"},
                      DateWriterCase{Writer::Openpyxl, WorkbookFormat::Xlsx, "xlsx"},
                      DateWriterCase{Writer::LibXlsxWriter, WorkbookFormat::Xlsx, "xlsx"}),
    [](const auto& info) { return std::string(writerName(info.param.writer)); });

TEST(WorkbookProvider, XlsxEscapesDecodeAsTheStandardSays) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a_x000D_b", "a\rb"},
        {"a_x000d__x000A_b", "a\r\nb"},
        {"_x005F_x000D_", "_x000D_"},
        {"_x005f_", "_"},
        {"x_x0041_y", "xAy"},
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
        {"_xD83D_", "\xEF\xBF\xBD"},
        {"_x00_", "_x00_"},
        {"_xGGGG_", "_xGGGG_"},
        {"_x0041", "_x0041"},
        {"회원_x0041_", "회원A"},
        {"plain", "plain"},
        // Excel decodes the lowercase form only.
        {"_X0041_", "_X0041_"},
        {"_X0000_", "_X0000_"},
        {"_X0041__x0042_", "_X0041_B"},
        {"_x0042__X0041_", "B_X0041_"},
    };
    for (const auto& [stored, read] : cases)
        EXPECT_EQ(workbook::decodeXlsxEscapes(stored), read) << stored;
}

// Shared strings (libxlsxwriter) and inline strings (openpyxl) alike; a line break stays as
// the workbook stores it.
TEST(WorkbookProvider, XlsxTextEscapesAndLineBreaksReadAsExcelReadsThem) {
    for (Writer writer : {Writer::Openpyxl, Writer::LibXlsxWriter}) {
        SCOPED_TRACE(writerName(writer));
        TempDir dir;
        FixtureWorkbook book = {
            {"S", {{"a"}, {"줄1_x000D_\n줄2"}, {"x_x005F_x0041_y"}, {"첫째\n둘째"}}}};
        std::string file = writeWorkbook(book, writer, dir.path(), "t.xlsx");
        workbook::Workbook read = workbook::readXlsxFile(file);
        ASSERT_EQ(read.sheets.at(0).rows().size(), 4u);
        EXPECT_EQ(read.sheets[0].rows()[1].at(0), "줄1\r\n줄2");
        EXPECT_EQ(read.sheets[0].rows()[2].at(0), "x_x0041_y");
        EXPECT_EQ(read.sheets[0].rows()[3].at(0), "첫째\n둘째");
    }
}

// Jet reads the columns A to IU of a sheet: a value far to the right neither fails the
// query nor adds columns.
TEST(WorkbookProvider, AWideSheetReadsItsFirst255Columns) {
    struct WideCase {
        Writer writer;
        WorkbookFormat format;
        const char* name;
        std::size_t lastColumn;
    };
    for (const WideCase& c :
         {WideCase{Writer::Openpyxl, WorkbookFormat::Xlsx, "w.xlsx", 2500},
          WideCase{Writer::LibXlsxWriter, WorkbookFormat::Xlsx, "w.xlsx", 16383},
          WideCase{Writer::Xlwt, WorkbookFormat::Xls, "w.xls", 255}}) {
        SCOPED_TRACE(writerName(c.writer));
        FixtureSheet sheet{
            "넓은", {{"성명", std::nullopt, "휴대전화"}, {"홍", std::nullopt, "01012345678"}}};
        sheet.rows[0].resize(c.lastColumn + 1);
        sheet.rows[1].resize(c.lastColumn + 1);
        sheet.rows[0][254] = "IU";
        sheet.rows[1][254] = "255번째";
        sheet.rows[0][c.lastColumn] = "끝";
        sheet.rows[1][c.lastColumn] = "x";
        TempDir dir;
        std::string file = writeWorkbook({sheet}, c.writer, dir.path(), c.name);
        WorkbookConnection connection;
        ASSERT_TRUE(connection.open("cs", file, c.format));
        RecordSet rs = connection.query("SELECT * From [넓은$] WHERE LEN([휴대전화]) > 8", {});
        ASSERT_EQ(rs.columns.size(), 255u);
        EXPECT_EQ(rs.columns[254], "IU");
        ASSERT_EQ(rs.rows.size(), 1u);
        EXPECT_EQ(text(rs.rows[0][254]), "255번째");
    }
}

} // namespace
} // namespace tolvex::testing
