#include "JetFixtures.h"
#include "WorkbookFixtures.h"
#include "pos_sources/workbook/BiffWorkbook.h"
#include "pos_sources/workbook/WorkbookConnection.h"
#include "pos_sources/workbook/XlsReader.h"
#include "pos_sources/workbook/XlsxReader.h"
#include "pos_sources/workbook/modExcel.h"

#include <filesystem>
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

// A sheet whose column names repeat one given to a column before it opens with the
// workbook and fails only where it is used, whether the repeat is in its first rows or in
// a row further down that widens it.
TEST(WorkbookProvider, ASheetWhoseColumnsCannotBeNamedFailsWhereItIsUsed) {
    const std::string member = "<row r=\"1\">" + inlineCell("A1", "휴대전화") +
                               "</row><row r=\"2\">" + inlineCell("A2", "01012345678") + "</row>";
    for (const std::string& bad :
         {"<row r=\"1\">" + inlineCell("A1", "F4") + "</row><row r=\"2\">" + inlineCell("D2", "x") +
              "</row>",
          "<row r=\"1\">" + inlineCell("A1", "F4") + "</row><row r=\"2\">" + inlineCell("A2", "x") +
              "</row><row r=\"3\">" + inlineCell("D3", "y") + "</row>"}) {
        TempDir dir;
        const std::string file = dir.path() + "/names.xlsx";
        writeXlsxPackage(file, {{"나쁨", bad}, {"회원목록", member}});
        WorkbookConnection connection;
        ASSERT_TRUE(connection.open("cs", file, WorkbookFormat::Xlsx));
        try {
            connection.query("SELECT * FROM [나쁨$]", {});
            ADD_FAILURE() << "the sheet was read";
        } catch (const DbError& e) {
            EXPECT_STREQ(e.what(), "External table is not in the expected format.");
        }
        EXPECT_EQ(connection.query(kFillQuery, {}).rows.size(), 1u);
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
