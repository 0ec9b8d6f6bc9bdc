/*
 * Runs each product's upload window end to end against database doubles and a SOAP service double.
 * Every test writes the program's INI file into a temporary program folder, opens one upload
 * window, fills its search conditions and clicks upload. It then checks the statement the database
 * received, the phone and name records sent to the upload service, the two message labels and any
 * dialogs. A real MariaDB server is started once per suite, and its general query log shows the
 * exact SQL; the other windows run against a TDS server double that records each statement and its
 * bound parameters. The UploadAction fixture supplies the upload call record, the dialog recorder
 * and the splash flag.
 */
#include "JetFixtures.h"
#include "MariaDbServer.h"
#include "SoapServiceDouble.h"
#include "TdsServerDouble.h"
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "UploadActionFixture.h"
#include "core/ProtectedText.h"
#include "core/SignInState.h"
#include "forms/PictureButton.h"
#include "forms/PictureCheckBox.h"
#include "platform/UserFolders.h"
#include "pos_sources/PosConnection.h"
#include "service/SoapClient.h"
#include "service/modMerrowSoap.h"
#include "upload/UploadForms.h"
#include "upload/UploadWindow.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using namespace tolvex;
using namespace tolvex::forms;
using namespace tolvex::upload;
namespace tt = tolvex::testing;
namespace fs = std::filesystem;
using namespace tolvex::upload_tests;

namespace {

// ---- product A on MariaDB ------------------------------------------------------------------

class UploadActionMariaDb : public UploadAction {
protected:
    // The base suite setup runs first, then one server is shared by every test in this suite. The
    // script creates a database, a login, a euckr member table and six rows that differ in phone,
    // opt-in flag and points. It then turns on the general log so each statement the window sends
    // is written to the file.
    static void SetUpTestSuite() {
        UploadAction::SetUpTestSuite();
        server = new tt::MariaDbServer();
        // The process id in the file name keeps concurrent test processes from writing into one
        // log.
        generalLog = fs::temp_directory_path() /
                     ("tolvex-upload-general-" + std::to_string(::getpid()) + ".log");
        // Expected filtering: row 3's phone is 5 characters long, which is fewer than 10; row 4
        // has mem_sout '0'; row 5's NULL phone becomes '' through IFNULL. That leaves rows 1, 2
        // and 6. Row 2's '010-*999-0000' is 11 characters once the dashes are gone, so it passes,
        // and the asterisk is only stripped in the selected column.
        server->run(R"(
CREATE DATABASE hmiy;
CREATE USER 'sa'@'%' IDENTIFIED BY 'KOLAVIRN';
GRANT ALL ON hmiy.* TO 'sa'@'%';
CREATE TABLE hmiy.kp_mem (mem_no int PRIMARY KEY, mem_hp varchar(20), mem_nm varchar(20),
  mem_sout char(1), mem_point int) DEFAULT CHARSET=euckr;
INSERT INTO hmiy.kp_mem VALUES
  (1, '010-1234-5678', '김철수', '1', 0),
  (2, '010-*999-0000', '이영희', '1', 10),
  (3, '010-1', '박민수', '1', 5000),
  (4, '010-2222-3333', '최수진', '0', 5000),
  (5, NULL, '정다은', '1', 5000),
  (6, '011-234-5678', '똠방각하', '1', 0);
SET GLOBAL general_log_file = ')" +
                    generalLog.string() + R"(';
SET GLOBAL general_log = 1;
)");
    }
    // Removing the log with an error_code overload means a log that was never created does not
    // throw during teardown.
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
        std::error_code ec;
        fs::remove(generalLog, ec);
    }
    static tt::MariaDbServer* server;
    static fs::path generalLog;
};

// Out-of-class definitions for the suite's static members; they stay null and empty until
// SetUpTestSuite runs.
tt::MariaDbServer* UploadActionMariaDb::server = nullptr;
fs::path UploadActionMariaDb::generalLog;

TEST_F(UploadActionMariaDb, ProductAUploadsItsMembersWithKoreanNames) {
    // DBSERVERIP points the window at the suite's server, so no other connection setting is
    // needed.
    folder.writeFile("Tolvex.INI", "[VARDEN]\r\nDBSERVERIP=" + server->host() + "\r\n");
    UploadWindow* w = openShown("frmTolvex_Upload_Varden");
    // Product A's statement applies none of the window's conditions.
    typeInto(w, "txtRemainPointF", "1000");
    // A 2030 date would exclude every row if it were applied, so three uploaded members show that
    // the statement ignores it.
    dateCondition(w, "chkRDate", "txtRegFDT1", QDate(2030, 1, 1));
    clickUpload(w);

    EXPECT_EQ(text(w, "lblMessage(0)"), "유효회원검색결과 : 3명");
    EXPECT_EQ(text(w, "lblMessage(1)"), resultLine("3", "0"));
    EXPECT_EQ(
        uploadedRecords(),
        (Rows{{"01012345678", "김철수"}, {"0109990000", "이영희"}, {"0112345678", "똠방각하"}}));
    // Exactly one upload call is expected, carrying the signed-in user and the default group name,
    // because the group box was left empty.
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploads()[0].argument("strUserID"), "tolvexdemo");
    EXPECT_EQ(uploads()[0].argument("strGroupName"), "기본그룹");
    EXPECT_TRUE(splashUpAtUpload);

    // Reads the whole log into one string. The search includes the leading tab and the trailing
    // newline, so any whitespace change in the generated statement fails the test, and the full
    // log is printed on failure.
    std::ifstream in(generalLog);
    const std::string logged((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(logged.find("\tSELECT    replace(replace(mem_hp,'-',''),'*','') as mem_hp,   mem_nm "
                          "as mem_nm FROM  kp_mem WHERE  "
                          "length(replace(IFNULL(mem_hp,''),'-','')) >= 10 AND    "
                          "length(replace(IFNULL(mem_hp,''),'-','')) <= 13 AND   mem_sout = "
                          "'1'\n"),
              std::string::npos)
        << logged;
}

// ---- products B to E on the SQL Server double ----------------------------------------------

struct TdsCase {
    // Object name of the upload window under test; it also labels the trace and selects the form
    // to unload.
    const char* form;
    std::string ini; // "%HOST%" stands for the double's address
    // Connection credentials, database list and setup script for the TDS double, passed to
    // onDefaultPort unchanged.
    tt::TdsDoubleOptions options;
    // Fills the window's condition fields before upload; an empty lambda leaves the design
    // defaults.
    std::function<void(QWidget*)> conditions;
    std::string statement; // as the server received it
    // Each bound parameter as "type=value", in the order the double recorded them.
    std::vector<std::string> params;
    // Expected upload records as phone and name pairs, in the order the service received them.
    Rows members;
};

// Builds the four windows' cases; each case gets its own setup script, conditions and expected
// statement.
std::vector<TdsCase> tdsCases() {
    std::vector<TdsCase> cases;
    // Only the first two rows pass. 'N', a NULL opt-in that ISNULL turns into 'N', a CurPoint of
    // 99 that is below 100, an empty phone and the 6-character '010-12' are all dropped. The
    // 23:59:59 registration on 2024-01-04 is dropped because convert(varchar(10)) compares the
    // date only. The twelve-character name arrives as ten characters after convert(varchar(20)).
    cases.push_back(
        {"frmTolvex_Upload_Brenvo",
         "[BRENVO]\r\nDBSERVERIP=%HOST%\r\n",
         {"admin",
          "pulan5302#",
          {"QuentaServer"},
          std::string(kBrenvoTable) + R"(
INSERT INTO Member VALUES
  ('010-1234-5678', '김철수', 'Y', 150, 900, '2024-01-05 10:00:00', '2024-03-01'),
  ('010-9876-5432', '가나다라마바사아자차카타', 'Y', 100, 100, '2024-02-01', NULL),
  ('010-5555-6666', '박민수', 'N', 500, 500, '2024-02-01', NULL),
  ('010-7777-8888', '이영희', NULL, 500, 500, '2024-02-01', NULL),
  ('010-1111-2222', '최수진', 'Y', 99, 99, '2024-02-01', NULL),
  ('010-3333-4444', '정다은', 'Y', 500, 500, '2024-01-04 23:59:59', NULL),
  ('', '빈번호', 'Y', 500, 500, '2024-02-01', NULL),
  ('010-12', '짧은번호', 'Y', 500, 500, '2024-02-01', NULL)
)",
          "",
          0,
          ""},
         [](QWidget* w) {
             // The surrounding spaces are trimmed, and the value is bound as bigint 100.
             typeInto(w, "txtRemainPointF", " 100 ");
             // The checked date is bound as the text 2024-01-05, not as a date type.
             dateCondition(w, "chkRDate", "txtRegFDT1", QDate(2024, 1, 5));
         },
         "SELECT    convert(varchar(13),replace(A.Hphone,'-','')) as Hp,   "
         "convert(varchar(20),A.Name) as Mem_Name FROM  Member A WHERE  ISNULL(A.Hphone,'') <> "
         "'' AND   LEN(A.Hphone) >= 10 AND   ISNULL(A.ReceiveSMS,'N') = 'Y' AND   A.CurPoint >= "
         "@P1 AND    convert(varchar(10),A.RegDate,120) >= @P2",
         {"bigint=100", "nvarchar=2024-01-05"},
         {{"01012345678", "김철수"}, {"01098765432", "가나다라마바사아자차"}}});
    // Class '2', HPSend_YN '0', a total of 999 and a visit on 2024-02-29 each fail one condition.
    // The padded ' 010-*111-2222 ' passes LEN(ltrim(rtrim())) at 13 characters, and it is uploaded
    // as ' 0101112222 ' because only the dashes and asterisks are replaced.
    cases.push_back(
        {"frmTolvex_Upload_ZELT",
         "[ZELT]\r\nDBSERVERIP=%HOST%\r\n",
         {"sa",
          "mrob",
          {"ZELT"},
          R"(CREATE TABLE Customer_Info (Cus_Mobile varchar(20) NULL,
  Cus_Name varchar(20) NULL, HPSend_YN char(1) NULL, Cus_Class varchar(5) NULL,
  Cus_Point int NULL, Cus_TPoint int NULL, Write_Date datetime NULL, Vis_Date datetime NULL)
GO
INSERT INTO Customer_Info VALUES
  ('010-1234-5678', '김철수', '1', '3', 0, 1500, '2023-01-01', '2024-03-01 09:00:00'),
  (' 010-*111-2222 ', '이영희', '1', '3', 0, 1000, '2023-01-01', '2024-05-01'),
  ('010-3333-4444', '박민수', '1', '2', 0, 5000, '2023-01-01', '2024-05-01'),
  ('010-5555-6666', '최수진', '0', '3', 0, 5000, '2023-01-01', '2024-05-01'),
  ('010-7777-8888', '정다은', '1', '3', 0, 999, '2023-01-01', '2024-05-01'),
  ('010-9999-0000', '한지민', '1', '3', 0, 5000, '2023-01-01', '2024-02-29')
)",
          "",
          0,
          ""},
         [](QWidget* w) {
             // The padded grade is trimmed and bound as nvarchar "3".
             typeInto(w, "txtGrade", " 3 ");
             // The thousands separator is removed before binding, giving bigint 1000.
             typeInto(w, "txtSumPointF", "1,000");
             dateCondition(w, "chkHDate", "txtVisitFDT1", QDate(2024, 3, 1));
         },
         "SELECT    replace(replace(Cus_Mobile,'-',''),'*','') as Cus_Mobile,   Cus_Name as "
         "Cus_Name FROM  Customer_Info WHERE  LEN(ltrim(rtrim(ISNULL(Cus_Mobile,'')))) >= 10 AND "
         "  HPSend_YN = '1' AND Cus_Class = @P1 AND   Cus_TPoint >= @P2 AND    Vis_Date >= @P3",
         {"nvarchar=3", "bigint=1000", "nvarchar=2024-03-01"},
         {{"01012345678", "김철수"}, {" 0101112222 ", "이영희"}}});
    // No conditions are typed, so no parameters are bound. 4097 is 0x1001 and carries the 0x1000
    // bit, so that row is excluded; 8192 does not carry it, so that row passes. A NULL mem_apply
    // makes the comparison unknown, which excludes that row. Status 2 and the '***' prefix drop
    // two more rows, and rtrim removes the trailing spaces from the first name.
    cases.push_back(
        {"frmTolvex_Upload",
         "[VANTOR]\r\nDBSERVERIP=%HOST%\r\n",
         {"admin",
          "pulan5302#",
          {"vantor"},
          std::string(kVantorTable) + R"(
INSERT INTO Member VALUES
  ('010-1234-5678', '김철수  ', 0, 1, 0, 0, '2024-01-01', '2024-01-01'),
  ('***-1234-5678', '가림', 0, 1, 0, 0, '2024-01-01', '2024-01-01'),
  ('010-2222-3333', '탈퇴', 4097, 1, 0, 0, '2024-01-01', '2024-01-01'),
  ('010-4444-5555', '정지', 0, 2, 0, 0, '2024-01-01', '2024-01-01'),
  ('010-6666-7777', '이영희', 8192, 1, 0, 0, '2024-01-01', '2024-01-01'),
  ('010-8888-9999', NULL, NULL, 1, 0, 0, '2024-01-01', '2024-01-01')
)",
          "",
          0,
          ""},
         [](QWidget*) {},
         "SELECT    rtrim(convert(varchar(13),replace(replace(mem_cel,'-',''),'*',''))) as "
         "mem_cel,   rtrim(convert(varchar(20),mem_name)) as mem_name FROM  Member WHERE  "
         "mem_apply&0x1000 <> 0x1000  AND   ISNULL(mem_cel,'') <> ''  AND   "
         "LEN(ltrim(rtrim(mem_cel))) >= 10 AND   mem_status = 1 AND   left(mem_cel,3) <>'***'",
         {},
         {{"01012345678", "김철수"}, {"01066667777", "이영희"}}});
    // With DB_KIND=True, DBFILEPATH holds the server address. The selected phone keeps its dashes
    // because this statement does no replace. Rows are dropped for an opt-in of 0, a 7-character
    // phone, a score of 499 below 500 and a last visit on 2024-02-28.
    cases.push_back(
        {"frmTolvex_Upload_LumoraPos",
         "[LUMORAPOS]\r\nDB_KIND=True\r\nDBFILEPATH=%HOST%\r\n",
         {"admin",
          "pulan5302#",
          {"루모라포스XP"},
          R"(CREATE TABLE 고객코드 (휴대폰번호 varchar(20) NULL,
  고객명 varchar(30) NULL, 문자수신여부 int NULL, 총매출점수 int NULL, 총사용점수 int NULL,
  POS적용일자 datetime NULL, 최종방문일 datetime NULL)
GO
INSERT INTO 고객코드 VALUES
  ('010-1234-5678', '김철수', 1, 600, 100, '2024-01-01', '2024-03-05'),
  ('01098765432', '가나다라마바사아자차카타', 1, 500, 0, '2024-01-01', '2024-03-01'),
  ('010-5555-6666', '박민수', 0, 900, 0, '2024-01-01', '2024-03-05'),
  ('0105556', '짧은', 1, 900, 0, '2024-01-01', '2024-03-05'),
  ('010-7777-8888', '이영희', 1, 499, 0, '2024-01-01', '2024-03-05'),
  ('010-1111-2222', '최수진', 1, 900, 0, '2024-01-01', '2024-02-28')
)",
          "",
          0,
          ""},
         [](QWidget* w) {
             typeInto(w, "txtSumPointF", "500");
             dateCondition(w, "chkHDate", "txtVisitFDT1", QDate(2024, 3, 1));
         },
         "SELECT     휴대폰번호 AS Expr2,     convert(varchar(20),고객명) AS Expr1 FROM 고객코드 "
         "WHERE len(휴대폰번호)>=10 AND   문자수신여부= 1  AND   총매출점수 >= @P1 AND   "
         "최종방문일>= @P2",
         {"bigint=500", "nvarchar=2024-03-01"},
         {{"010-1234-5678", "김철수"}, {"01098765432", "가나다라마바사아자차"}}});
    return cases;
}

// Replaces each "%HOST%" placeholder (6 characters long) with the host, searching again from the
// start after every replacement.
std::string withHost(std::string text, const std::string& host) {
    for (auto at = text.find("%HOST%"); at != std::string::npos; at = text.find("%HOST%"))
        text.replace(at, 6, host);
    return text;
}

// Each iteration starts its own double on the default port; the double is destroyed at the end of
// the iteration, before the next one starts. Clearing the SOAP record and the splash flag keeps
// one case's results out of the next case's checks.
TEST_F(UploadAction, ProductsBToEUploadTheMembersTheirStatementFinds) {
    for (const TdsCase& c : tdsCases()) {
        SCOPED_TRACE(c.form);
        auto server = tt::TdsServerDouble::onDefaultPort(c.options);
        folder.writeFile("Tolvex.INI", withHost(c.ini, server->host()));
        soap.clear();
        splashUpAtUpload = false;
        UploadWindow* w = openShown(c.form);
        c.conditions(w);
        clickUpload(w);

        auto statements = server->statements();
        ASSERT_FALSE(statements.empty());
        // Only the last statement is compared, so earlier statements sent while connecting do not
        // matter.
        EXPECT_EQ(statements.back().sql, c.statement);
        EXPECT_EQ(statements.back().params, c.params);
        // A server address was given in every case, so the connection is not treated as local.
        EXPECT_FALSE(DbIsLocal);
        EXPECT_EQ(uploadedRecords(), c.members);
        // The expected count comes from the case, so two members must show "2" in both labels.
        const std::string count = std::to_string(c.members.size());
        EXPECT_EQ(text(w, "lblMessage(0)"), "유효회원검색결과 : " + count + "명");
        EXPECT_EQ(text(w, "lblMessage(1)"), resultLine(count.c_str(), "0"));
        EXPECT_TRUE(splashUpAtUpload);
        EXPECT_TRUE(folder.dialogs().messages.empty());
        // Unloading and then handling deferred deletes removes the window, so the next case opens
        // a fresh one.
        unloadForm(QString::fromUtf8(c.form));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // B stores the server it reached; E stores its workbook mode at every run.
    const std::string ini = folder.readFile("Tolvex.INI");
    // A DBFILEPATH holding the double's address, which begins 127., was written back to the INI
    // file.
    EXPECT_NE(ini.find("DBFILEPATH=127."), std::string::npos) << ini;
}

// The INI file starts with ENCRYPTION=1; clicking lblChkVer turns the mode off, and the upload run
// must store 0.
TEST_F(UploadAction, ProductEStoresItsWorkbookModeAtEveryRun) {
    auto server = tt::TdsServerDouble::onDefaultPort(
        {"admin", "pulan5302#", {"vantor"}, kVantorTable, "", 0, ""});
    folder.writeFile("Tolvex.INI",
                     "[VANTOR]\r\nDBSERVERIP=" + server->host() + "\r\nENCRYPTION=1\r\n");
    UploadWindow* w = openShown("frmTolvex_Upload");
    QTest::mouseClick(child<QWidget>(w, "lblChkVer"), Qt::LeftButton); // mode off
    clickUpload(w);
    EXPECT_NE(folder.readFile("Tolvex.INI").find("ENCRYPTION=0"), std::string::npos);
    // With the mode off no workbook is asked for and the member table is read.
    EXPECT_TRUE(folder.dialogs().openFiles.empty());
    auto statements = server->statements();
    ASSERT_FALSE(statements.empty());
    EXPECT_NE(statements.back().sql.find(" FROM  Member WHERE"), std::string::npos);
    // Every statement is checked, not only the last, so no query touches the Member_ZQ table at
    // any point.
    for (const auto& statement : statements)
        EXPECT_EQ(statement.sql.find("Member_ZQ"), std::string::npos) << statement.sql;
}

// Adds a start helper that launches a double with a Brenvo table plus the given rows, points the
// INI file at it and opens the window. The double is held as a member, so it lives until the test
// ends.
class UploadActionBrenvo : public UploadAction {
protected:
    void start(const std::string& rows, const std::string& table = kBrenvoTable) {
        server = tt::TdsServerDouble::onDefaultPort(
            {"admin", "pulan5302#", {"QuentaServer"}, table + rows, "", 0, ""});
        folder.writeFile("Tolvex.INI", "[BRENVO]\r\nDBSERVERIP=" + server->host() + "\r\n");
        window = openShown("frmTolvex_Upload_Brenvo");
    }
    std::unique_ptr<tt::TdsServerDouble> server;
    UploadWindow* window = nullptr;
};

// An empty table yields a zero count; no upload call and no dialog follow.
TEST_F(UploadActionBrenvo, NoMemberFoundCallsNoService) {
    start("");
    clickUpload(window);
    EXPECT_EQ(text(window, "lblMessage(0)"), "유효회원검색결과 : 0명");
    EXPECT_EQ(text(window, "lblMessage(1)"), resultLine("0", "0"));
    EXPECT_TRUE(uploads().empty());
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

// Builds 1234 opted-in rows with zero points and no dates; with no conditions typed, every row
// passes. The last row (i = 1233) has the phone 010-2233-6233, which is uploaded as 01022336233,
// and the count label shows 1,234 with a separator.
TEST_F(UploadActionBrenvo, ThousandsOfMembersAreCountedWithSeparators) {
    std::string rows = "INSERT INTO Member VALUES\n";
    for (int i = 0; i < 1234; ++i)
        rows += std::string(i ? ",\n" : "") + "  ('010-" + std::to_string(1000 + i) + "-" +
                std::to_string(5000 + i) + "', '회원" + std::to_string(i) +
                "', 'Y', 0, 0, NULL, NULL)";
    start(rows + "\n");
    clickUpload(window);
    EXPECT_EQ(text(window, "lblMessage(0)"), "유효회원검색결과 : 1,234명");
    EXPECT_EQ(text(window, "lblMessage(1)"), resultLine("1,234", "0"));
    ASSERT_EQ(uploadedRecords().size(), 1234u);
    EXPECT_EQ(uploadedRecords()[1233], (std::vector<std::string>{"01022336233", "회원1233"}));
}

// The same window is reused for each case. A blank or spaces-only group sends the default group,
// and any other text is sent untrimmed, spaces included.
TEST_F(UploadActionBrenvo, GroupNameBlankSendsTheDefaultGroupAndOtherwiseAsTyped) {
    start(kTwoMembers);
    const std::pair<QString, std::string> cases[] = {
        {"   ", "기본그룹"}, {"", "기본그룹"}, {" 단골 VIP ", " 단골 VIP "}};
    for (const auto& [typed, sent] : cases) {
        typeInto(window, "txtGroupName", typed);
        clickUpload(window);
        ASSERT_FALSE(uploads().empty());
        EXPECT_EQ(uploads().back().argument("strGroupName"), sent);
    }
}

// The scripted refusal code B5310 leads to the duplicate-group box. Setting watched makes the
// fixture record the upload button's enabled state when a box appears; a single false means the
// button was disabled while the box was up.
TEST_F(UploadActionBrenvo, AnExistingGroupShowsTheDuplicateBoxWhileTheSplashIsUp) {
    soap.script([](tt::SoapScript& s) {
        s.uploadResult = false;
        s.uploadResultCode = "B5310";
    });
    start(kTwoMembers);
    watched = child<QWidget>(window, "cmdUpload");
    clickUpload(window);
    watched = nullptr;
    EXPECT_EQ(watchedEnabledAtBox, std::vector<bool>{false});
    EXPECT_EQ(text(window, "lblMessage(0)"), "유효회원검색결과 : 2명");
    EXPECT_EQ(text(window, "lblMessage(1)"), "주소록업로드 - 주소록 그룹이름 중복 에러");
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].text,
              "주소록 그룹이름이 중복되었습니다. 그룹이름을 바꾸어서 시도해 주세요.");
    EXPECT_EQ(folder.dialogs().messages[0].title, "그룹이름 중복 에러");
    EXPECT_EQ(folder.dialogs().messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(dialogs->splashUpAtBox, std::vector<bool>{true});
}

// Any other refusal code only changes the result label, with no box.
TEST_F(UploadActionBrenvo, ARefusedUploadShowsTheFailureLineOnly) {
    soap.script([](tt::SoapScript& s) {
        s.uploadResult = false;
        s.uploadResultCode = "B9999";
    });
    start(kTwoMembers);
    clickUpload(window);
    EXPECT_EQ(text(window, "lblMessage(1)"), "Tolvex 주소록자료 전송 실패");
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

// Port 1 on the loopback address refuses the connection. The first label keeps its design text,
// the second stays empty, and nothing is uploaded.
TEST_F(UploadActionBrenvo, AFailedConnectionSaysSoAndQueriesNothing) {
    folder.writeFile("Tolvex.INI", "[BRENVO]\r\nDBSERVERIP=127.0.0.1,1\r\n");
    window = openShown("frmTolvex_Upload_Brenvo");
    clickUpload(window);
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].text, "DB접속에 실패하였습니다.");
    EXPECT_EQ(folder.dialogs().messages[0].title, "접속실패");
    EXPECT_EQ(text(window, "lblMessage(0)"), kDesignMessage);
    EXPECT_EQ(text(window, "lblMessage(1)"), "");
    EXPECT_TRUE(uploads().empty());
}

// The table has no ReceiveSMS column, so the statement fails. With no conditions typed, the
// statement ends at the opt-in clause, and the one log line closes its bracket right after that
// clause.
TEST_F(UploadActionBrenvo, AFailedQueryLogsItsStatementAndSaysSo) {
    start("", R"(CREATE TABLE Member (Hphone varchar(20) NULL, Name varchar(30) NULL,
  CurPoint int NULL, TotalPoint int NULL, RegDate datetime NULL, LastUseDate datetime NULL)
GO
)");
    clickUpload(window);
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].text,
              "Tolvex 주소록 XML자료 생성중 발생한 오류 입니다.");
    EXPECT_EQ(folder.dialogs().messages[0].title, "XML생성오류");
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("] [xml_Member---SELECT    convert(varchar(13)"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("ISNULL(A.ReceiveSMS,'N') = 'Y'] \t"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("ReceiveSMS"), std::string::npos);
    EXPECT_TRUE(uploads().empty());
    EXPECT_EQ(text(window, "lblMessage(0)"), kDesignMessage);
}

// A missing server means this computer, reached with integrated security.
TEST_F(UploadAction, ServerTextDecidesIntegratedSecurity) {
    // local is the expected DbIsLocal after the click; DbIsLocal is set to the opposite value
    // first, so every case must change it.
    struct Case {
        const char* form;
        std::string ini;
        bool local;
    };
    const Case cases[] = {
        {"frmTolvex_Upload_Brenvo", "", true},
        {"frmTolvex_Upload_ZELT", "[ZELT]\r\nDBSERVERIP=127.0.0.1\r\n", true},
        {"frmTolvex_Upload", "[VANTOR]\r\nDBSERVERIP=127.0.0.1,1\r\n", false},
        // Product B's SQL Server kind tries a missing setting as the server "0".
        {"frmTolvex_Upload_LumoraPos", "[LUMORAPOS]\r\nDB_KIND=true\r\n", false},
    };
    // Every case fails to connect, and a failed connection never writes DBFILEPATH to the INI
    // file.
    for (const Case& c : cases) {
        folder.writeFile("Tolvex.INI", c.ini);
        DbIsLocal = !c.local;
        folder.dialogs().messages.clear();
        UploadWindow* w = openShown(c.form);
        clickUpload(w);
        EXPECT_EQ(DbIsLocal, c.local) << c.form;
        ASSERT_EQ(folder.dialogs().messages.size(), 1u) << c.form;
        EXPECT_EQ(folder.dialogs().messages[0].text, "DB접속에 실패하였습니다.");
        EXPECT_EQ(folder.readFile("Tolvex.INI").find("DBFILEPATH"), std::string::npos);
        unloadForm(QString::fromUtf8(c.form));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(uploads().empty());
}

// ---- product B's Access file ---------------------------------------------------------------

std::string customerFile(const std::string& password = "") {
    // Describes a Jet file with one customer table in JSON. An empty password gives a file that
    // opens without one. The currency, bool and datetime columns check type handling while the
    // file is read.
    return R"({"version": 4, "password": ")" + password + R"(", "tables": [
        {"name": "고객코드", "columns": [
            {"name": "휴대폰번호", "type": "text", "size": 20},
            {"name": "고객명", "type": "text", "size": 30},
            {"name": "문자수신여부", "type": "bool"},
            {"name": "총매출점수", "type": "currency"},
            {"name": "총사용점수", "type": "long"},
            {"name": "POS적용일자", "type": "datetime"},
            {"name": "최종방문일", "type": "datetime"}],
         "rows": [
            ["010-1234-5678", "김철수", true, 1500, 200, "2024-01-05 00:00:00", null],
            ["01022223333", "가나다라마바사아자차카", true, 50, 0, "2024-01-05 00:00:00", null],
            ["010-3333-4444", "박민수", false, 5000, 0, "2024-01-05 00:00:00", null],
            ["0104444", "짧은번호", true, 5000, 0, "2024-01-05 00:00:00", null]]}]})";
}

// The stored path does not exist, so one open-file dialog is expected, and the answer queued here
// is the real file. With 100 typed, only the first row passes: the second has 50 points, the third
// has opted out and the fourth phone is short. The chosen path is then stored.
TEST_F(UploadAction, ProductBsAccessFileIsAskedForWhenTheStoredOneDoesNotOpen) {
    const std::string file = tt::writeJetFile(folder.path(), "pos.mdb", customerFile());
    folder.writeFile("Tolvex.INI", "[LUMORAPOS]\r\nDB_KIND=False\r\nDBFILEPATH=" +
                                       folder.file("gone.mdb") + "\r\n");
    folder.dialogs().openFileAnswers.push_back(file);
    UploadWindow* w = openShown("frmTolvex_Upload_LumoraPos");
    typeInto(w, "txtRemainPointF", "100");
    clickUpload(w);

    ASSERT_EQ(folder.dialogs().openFiles.size(), 1u);
    const OpenFileRequest& asked = folder.dialogs().openFiles[0];
    EXPECT_EQ(asked.title, "DB파일열기");
    EXPECT_EQ(asked.filter, "All Files (*.*)|*.*|Excel 97-2003 Files(*.MDB)|*.MDB|");
    EXPECT_EQ(asked.filterIndex, 2);
    EXPECT_EQ(asked.initialFolder, userHomeFolder());
    EXPECT_TRUE(asked.cancelError);
    EXPECT_EQ(uploadedRecords(), (Rows{{"010-1234-5678", "김철수"}}));
    EXPECT_EQ(text(w, "lblMessage(1)"), resultLine("1", "0"));
    EXPECT_NE(folder.readFile("Tolvex.INI").find("DBFILEPATH=" + file), std::string::npos);
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

// The password is stored in its protected form, and the file opens with no dialog. Both opted-in
// rows with long phones upload, and the twelve-character name is cut to ten.
TEST_F(UploadAction, ProductBOpensItsAccessFileWithTheStoredPassword) {
    const std::string file = tt::writeJetFile(folder.path(), "pos.mdb", customerFile("4827"));
    folder.writeFile("Tolvex.INI", "[LUMORAPOS]\r\nDBFILEPATH=" + file +
                                       "\r\nMDBPASSWORD=" + ProtectMdbPassword("4827") + "\r\n");
    UploadWindow* w = openShown("frmTolvex_Upload_LumoraPos");
    clickUpload(w);
    EXPECT_TRUE(folder.dialogs().openFiles.empty());
    EXPECT_EQ(uploadedRecords(),
              (Rows{{"010-1234-5678", "김철수"}, {"01022223333", "가나다라마바사아자차"}}));
    // The password never reaches the log.
    for (const auto& line : log())
        EXPECT_EQ(line.find("4827"), std::string::npos) << line;
}

// The chosen file is missing as well, so the connection fails. The INI file keeps the old path and
// never stores the chosen one.
TEST_F(UploadAction, ProductBsAccessFileChosenThatDoesNotOpenFails) {
    folder.writeFile("Tolvex.INI", "[LUMORAPOS]\r\nDBFILEPATH=" + folder.file("gone.mdb") + "\r\n");
    folder.dialogs().openFileAnswers.push_back(folder.file("also-gone.mdb"));
    UploadWindow* w = openShown("frmTolvex_Upload_LumoraPos");
    clickUpload(w);
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].text, "DB접속에 실패하였습니다.");
    EXPECT_NE(folder.readFile("Tolvex.INI").find("gone.mdb"), std::string::npos);
    EXPECT_EQ(folder.readFile("Tolvex.INI").find("also-gone.mdb"), std::string::npos);
}

// A nullopt answer cancels the dialog. The cancellation goes through the click handler's error box
// and logs its message instead of showing the connection failure.
TEST_F(UploadAction, CancellingProductBsFileDialogGoesThroughTheErrorTrap) {
    UploadWindow* w = openShown("frmTolvex_Upload_LumoraPos"); // no file stored: "0" is tried
    folder.dialogs().openFileAnswers.push_back(std::nullopt);
    clickUpload(w);
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].text, "데이터 업로드중 발생한 오류 입니다.");
    EXPECT_EQ(folder.dialogs().messages[0].title, "업로드오류");
    auto lines = log();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[32755] [cmdUpload_Click---] \tCancel was selected.");
    EXPECT_TRUE(uploads().empty());
}

} // namespace
