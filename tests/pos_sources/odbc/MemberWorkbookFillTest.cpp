#include "pos_sources/MemberWorkbookFill.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/odbc/OdbcTranslator.h"
#include "pos_sources/workbook/WorkbookConnection.h"
#include "pos_sources/workbook/modExcel.h"

#include "TdsServerDouble.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tolvex {
namespace {

using testing::TdsDoubleOptions;
using testing::TdsServerDouble;
using workbook::CellText;

const char* kMemberTable = R"(CREATE TABLE MEMBER (mem_code int NULL,
  mem_cel char(20) NULL, mem_name char(20) NULL, mem_point int NULL, mem_pointsum int NULL,
  mem_rdate datetime NULL, mem_hdate datetime NULL, mem_apply int NULL, mem_status smallint NULL)
GO
INSERT INTO MEMBER VALUES
  (1, '010-****-5678', '김철수', 0, 0, NULL, NULL, 0, 1),
  (2, '010-****-2222', '', 0, 0, NULL, NULL, 0, 1)
)";

const CellText kNull = std::nullopt;

const std::vector<CellText> kHeader = {"번호", "코드", "성명", "성별",
                                       "비율", "전화", "주소", "휴대전화"};

// The fill as the workbook steps run it: the staging table there, the workbook open.
class MemberWorkbookFill : public ::testing::Test {
protected:
    void SetUp() override {
        TdsDoubleOptions options;
        options.databases = {"vantor"};
        options.setupSql = kMemberTable;
        server = TdsServerDouble::onDefaultPort(options);
        ASSERT_TRUE(DataBase_Connect(server->host(), "vantor", "admin", "pulan5302#", false));
        view.progress = [this](bool show, std::int64_t total, std::int64_t current) {
            seen.push_back(show ? "bar " + std::to_string(current) + "/" + std::to_string(total)
                                : "hidden");
        };
        view.total = [this](std::int64_t total) {
            seen.push_back("total " + std::to_string(total));
        };
        view.letMessagesThrough = [this] {
            seen.push_back("messages");
            return true;
        };
    }
    void TearDown() override {
        server->thaw();
        setOdbcTimeouts({});
        PosConn.reset();
        ExcelConn.reset();
    }
    void openWorkbook(workbook::WorkbookSheet sheet) {
        auto connection = std::make_unique<workbook::WorkbookConnection>();
        ASSERT_TRUE(connection->open("test", workbook::Workbook{{std::move(sheet)}}));
        ExcelConn = std::move(connection);
    }
    std::vector<std::vector<std::string>> matchParams() {
        std::vector<std::vector<std::string>> out;
        for (const auto& r : server->statements())
            if (r.sql.rfind("SELECT mem_code FROM MEMBER", 0) == 0)
                out.push_back(r.params);
        return out;
    }

    // Fills four qualifying rows with the server stopped (SIGSTOP) after the first: the
    // seconds from the stop to the end of the fill.
    double fillWithTheServerStoppedAfterTheFirstRow() {
        EXPECT_TRUE(Create_Table_Member_ZQ());
        std::vector<std::vector<CellText>> rows{kHeader};
        for (const char* number : {"01011110000", "01022220000", "01033330000", "01044440000"})
            rows.push_back({"1", kNull, "회원", kNull, kNull, kNull, kNull, number});
        openWorkbook({"회원", rows});
        std::chrono::steady_clock::time_point stopped;
        int passes = 0;
        view.letMessagesThrough = [&] {
            if (passes++ == 0) {
                server->freeze();
                stopped = std::chrono::steady_clock::now();
            }
            return true;
        };
        EXPECT_EQ(fillMemberZqFromWorkbook("회원$", view), FillResult::Filled);
        EXPECT_EQ(passes, 4);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    }

    testing::TempProgramFolder folder;
    std::unique_ptr<TdsServerDouble> server;
    MemberWorkbookFillView view;
    std::vector<std::string> seen;
};

// A "]" in the sheet's name stays inside the brackets; an empty name cell is the empty text.
TEST_F(MemberWorkbookFill, ASheetNameWithABracketAndAnEmptyNameCell) {
    ASSERT_TRUE(Create_Table_Member_ZQ());
    openWorkbook({"회원]목록",
                  {kHeader,
                   {"1", kNull, "김철수", kNull, kNull, kNull, kNull, "01012345678"},
                   {"2", kNull, kNull, kNull, kNull, kNull, kNull, "01055552222"},
                   {"3", kNull, "짧은", kNull, kNull, kNull, kNull, "0101234"}}});
    EXPECT_EQ(fillMemberZqFromWorkbook("회원]목록$", view), FillResult::Filled);
    EXPECT_EQ(seen, (std::vector<std::string>{"hidden", "total 2", "bar 1/2", "messages", "bar 2/2",
                                              "messages", "hidden"}));
    EXPECT_EQ(matchParams(),
              (std::vector<std::vector<std::string>>{{"nvarchar=5678", "nvarchar=김철수"},
                                                     {"nvarchar=2222", "nvarchar="}}));
    EXPECT_EQ(PosConn->query("SELECT mem_code FROM Member_ZQ").rows.size(), 2u);
    EXPECT_EQ(ExcelConn, nullptr);
    EXPECT_TRUE(folder.logLines().empty());
}

// Each failure leaves one log line with the statement in use, hides the bar and releases
// the workbook.
TEST_F(MemberWorkbookFill, FailuresLogTheStatementInUse) {
    struct Case {
        bool stagingTable;
        std::vector<CellText> row; // under kHeader, or a narrower sheet
        std::string line;
    };
    const Case cases[] = {
        {false,
         {},
         "[208] [Post_Member_ZQ_From_Excel---Delete from Member_ZQ] \tInvalid object "
         "name 'Member_ZQ'."},
        // Headed "휴대전화" but only three columns wide: there is no eighth cell.
        {true,
         {"1", "김철수", "01012345678"},
         "[3265] [Post_Member_ZQ_From_Excel---SELECT * From [회원$] WHERE LEN([휴대전화]) > 8] "
         "\tItem cannot be found in the collection corresponding to the requested name or "
         "ordinal."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.stagingTable) {
            ASSERT_TRUE(Create_Table_Member_ZQ());
        }
        const std::vector<CellText> header =
            c.row.size() == 3 ? std::vector<CellText>{"번호", "성명", "휴대전화"} : kHeader;
        openWorkbook({"회원", {header, c.row}});
        seen.clear();
        EXPECT_EQ(fillMemberZqFromWorkbook("회원$", view), FillResult::Failed);
        EXPECT_EQ(seen.back(), "hidden");
        EXPECT_EQ(ExcelConn, nullptr);
        auto lines = folder.logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(c.line), std::string::npos) << lines.back();
    }
}

// A server that stops answering in the middle of a fill: the statement in hand fails at the
// statement time-out, shortened here through the program's setting, and the rows after it
// fail at once on the broken connection.
TEST_F(MemberWorkbookFill, AServerStoppedMidFillFailsTheStatementAtTheTimeOut) {
    setOdbcTimeouts({15, 4});
    ASSERT_TRUE(DataBase_Connect(server->host(), "vantor", "admin", "pulan5302#", false));
    const double waited = fillWithTheServerStoppedAfterTheFirstRow();
    EXPECT_GE(waited, 3.8);
    EXPECT_LT(waited, 6.5); // twice the time-out is 8
    // The statement in hand timed out; how many rows after it reached the ended connection
    // depends on where the server stopped.
    auto lines = folder.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("[-2147467259] [POST_Member_ZQ---SELECT mem_code FROM MEMBER "),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("] \tTimeout expired"), std::string::npos) << lines[0];
}

// The program's own statement time-out, unshortened: half a minute.
TEST_F(MemberWorkbookFill, TheProgramsStatementTimeOutIsThirtySeconds) {
    ASSERT_EQ(odbcTimeouts().statementSeconds, 30);
    const double waited = fillWithTheServerStoppedAfterTheFirstRow();
    EXPECT_GE(waited, 29.8);
    EXPECT_LT(waited, 33.0);
}

} // namespace
} // namespace tolvex
