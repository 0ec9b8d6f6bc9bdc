// The re-saving path through the real LibreOffice. LibreOffice is slow to start: every case
// here is one run, and the profile is kept in the build folder between runs.
#include "Clock.h"
#include "CodePage.h"
#include "LibreOfficeResave.h"
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "modExcel.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace tolvex::testing {
namespace {

constexpr const char* kQuery = "SELECT * From [회원$] WHERE LEN([휴대전화]) > 8";

using Members = std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>;

std::optional<std::string> text(const FieldValue& v) {
    if (isNull(v))
        return std::nullopt;
    const auto* s = std::get_if<std::string>(&v);
    return s ? *s : std::string("<not text>");
}

std::string htmlMembers(const std::string& head, const std::string& thirdName) {
    return "<html><head>" + head +
           "</head><body><table border=1>"
           "<tr><td>번호</td><td>회원코드</td><td>성명</td><td>성별</td><td>생일</td>"
           "<td>전화번호</td><td>주소</td><td>휴대전화</td></tr>"
           "<tr><td>1</td><td>0001</td><td>홍길동</td><td>남</td><td></td><td>02-123-4567</td>"
           "<td>서울시</td><td>01012345678</td></tr>"
           "<tr><td>2</td><td>0002</td><td>김철수</td><td>남</td><td></td><td></td><td></td>"
           "<td>010-9876-5432</td></tr>"
           "<tr><td>3</td><td>0003</td><td>" +
           thirdName +
           "</td><td>여</td><td>2024-01-05</td><td></td><td></td><td>1012345678</td></tr>"
           "<tr><td>4</td><td>0004</td><td>박</td><td></td><td></td><td></td><td></td>"
           "<td>0101234</td></tr>"
           "</table></body></html>";
}

std::string xmlCell(const std::string& type, const std::string& value, int index = 0,
                    const std::string& formula = "") {
    return std::string("<Cell") + (index ? " ss:Index=\"" + std::to_string(index) + "\"" : "") +
           (formula.empty() ? "" : " ss:Formula=\"" + formula + "\"") + "><Data ss:Type=\"" + type +
           "\">" + value + "</Data></Cell>";
}

std::string xml2003Members() {
    std::string header;
    for (const char* h :
         {"번호", "회원코드", "성명", "성별", "생일", "전화번호", "주소", "휴대전화"})
        header += xmlCell("String", h);
    return "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
           "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
           "<Worksheet ss:Name=\"회원목록\"><Table>\n<Row>" +
           header + "</Row>\n<Row>" + xmlCell("Number", "1") + xmlCell("String", "0001") +
           xmlCell("String", "홍길동") + xmlCell("String", "01012345678", 8) + "</Row>\n<Row>" +
           xmlCell("Number", "2") + xmlCell("String", "0002") + xmlCell("String", "김철수") +
           xmlCell("Number", "1012345678", 8) + "</Row>\n<Row>" + xmlCell("Number", "3") +
           xmlCell("String", "0003") + xmlCell("String", "이영희") +
           xmlCell("Number", "1012345678", 8, "=1012340000+5678") + "</Row>\n<Row>" +
           xmlCell("Number", "4") + xmlCell("String", "0004") + xmlCell("String", "정") +
           "</Row>\n</Table></Worksheet>\n"
           "<Worksheet ss:Name=\"기타\"><Table><Row>" +
           xmlCell("String", "a") + "</Row></Table></Worksheet>\n</Workbook>\n";
}

class Resave : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("TOLVEX_BINARY_DIR");
        workbook::setResaveProfileFolderForTesting(std::string(build ? build : "/tmp") +
                                                   "/workbook-resave-profile");
        setClockForTesting([] { return localTime(2024, 1, 5, 10, 30); });
        folder.writeFile("Tolvex.INI", "[VANTOR]\r\nEXCELFILEPATH=" + folder.path() + "\r\n");
        // An earlier upload's copy is replaced.
        folder.writeFile("회원정보.xls", "an earlier copy");
        ExcelConn.reset();
    }
    void TearDown() override {
        ExcelConn.reset();
        workbook::setResaveProfileFolderForTesting({});
    }

    // The day's export with the given bytes goes through ExcelFile_Open.
    void openDaysExport(const std::string& bytes) {
        folder.writeFile("회원목록(20240105).xls", bytes);
        std::string table;
        ASSERT_TRUE(ExcelFile_Open(table));
        EXPECT_TRUE(folder.dialogs().messages.empty());
        EXPECT_EQ(table, "회원$");
        ASSERT_TRUE(ExcelConn);
        EXPECT_EQ(ExcelConn->connectionString(),
                  "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" + folder.file("회원정보.xls") +
                      "; Extended Properties=\"Excel 8.0;HDR=YES;IMEX=1\";");
    }

    Members fill() {
        Members got;
        for (const auto& row : ExcelConn->query(kQuery, {}).rows)
            got.emplace_back(text(row.at(2)), text(row.at(7)));
        return got;
    }

    TempProgramFolder folder;
};

TEST_F(Resave, HtmlInUtf8WithItsMetaTag) {
    openDaysExport(htmlMembers(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", "이영희"));
    EXPECT_EQ(fill(), (Members{{"홍길동", "01012345678"},
                               {"김철수", "010-9876-5432"},
                               {"이영희", "1012345678"}}));
    RecordSet all = ExcelConn->query("SELECT * FROM [회원$]", {});
    ASSERT_EQ(all.rows.size(), 4u);
    EXPECT_EQ(text(all.rows[0][1]), "0001");
    EXPECT_EQ(text(all.rows[0][5]), "02-123-4567");
    EXPECT_EQ(text(all.rows[2][4]), "2024-01-05");
    EXPECT_EQ(text(all.rows[0][4]), std::nullopt);
}

TEST_F(Resave, HtmlInEucKrWithoutAMetaTag) {
    // "똠" is outside EUC-KR proper: only CP949 has it.
    openDaysExport(*utf8ToCp949(htmlMembers("<title>회원</title>", "김똠방")));
    EXPECT_EQ(fill(), (Members{{"홍길동", "01012345678"},
                               {"김철수", "010-9876-5432"},
                               {"김똠방", "1012345678"}}));
}

TEST_F(Resave, XmlSpreadsheet2003) {
    openDaysExport(xml2003Members());
    EXPECT_EQ(
        fill(),
        (Members{{"홍길동", "01012345678"}, {"김철수", "1012345678"}, {"이영희", "1012345678"}}));
    EXPECT_EQ(ExcelConn->tableNames(), (std::vector<std::string>{"회원$", "기타$"}));
}

// Also an empty file and HTML without a table, of which LibreOffice would make an empty sheet.
TEST_F(Resave, FilesThatAreNoWorkbookAreRefusedAndLeaveNoCopy) {
    for (const char* content : {"이것은 엑셀 파일이 아닙니다\r\n01012345678\r\n", "",
                                "<html><body><p>회원 없음</p></body></html>"}) {
        SCOPED_TRACE(content);
        folder.dialogs().messages.clear();
        folder.writeFile("회원목록(20240105).xls", content);
        std::string table;
        EXPECT_FALSE(ExcelFile_Open(table));
        ASSERT_EQ(folder.dialogs().messages.size(), 1u);
        EXPECT_EQ(folder.dialogs().messages[0].text,
                  "인식할 수 없는 파일이거나 비밀번호로 보호된 파일입니다.");
        EXPECT_EQ(folder.dialogs().messages[0].title, "Excel불러오기오류");
        EXPECT_EQ(ExcelConn, nullptr);
        EXPECT_FALSE(std::filesystem::exists(folder.file("회원정보.xls")));
    }
}

} // namespace
} // namespace tolvex::testing
