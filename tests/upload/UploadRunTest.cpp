/*
 * Runs the upload button's work through runUpload for several products and checks the outcome in
 * five places: the counts it returns, the events a recording view collects, the scripted message
 * boxes, the error log and the uploads the SOAP double receives. Before each test the fixture
 * copies a splash program into a temporary program folder, points the site ini at the SOAP double,
 * signs in and connects. Each test then writes Tolvex.INI so that a product's section names a
 * database host, and calls run. TearDown resets the global POS connection, SOAP client and sign-in
 * state so that no test sees another's leftovers.
 */
#include "upload/run/UploadRun.h"
#include "MariaDbServer.h"
#include "SoapServiceDouble.h"
#include "TdsServerDouble.h"
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "UploadRunSupport.h"
#include "core/SignInState.h"
#include "pos_sources/PosConnection.h"
#include "service/SoapClient.h"
#include "service/modMerrowSoap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

// The upload button's run without any window: a view that records what it was told, the
// scripted dialogs, the real database servers' stand-ins and the SOAP double.

using namespace tolvex;
using namespace tolvex::upload;
using namespace tolvex::upload_tests;
namespace tt = tolvex::testing;
namespace fs = std::filesystem;

namespace {

// Turns every view call into a short text in events so a test can compare the whole sequence at
// once. The view always answers "0" for workbookModeState, false from runWorkbookSteps, and fixed
// search conditions and a fixed group name.
class RecordingView final : public UploadView {
public:
    void setUploadEnabled(bool enabled) override {
        events.push_back(enabled ? "enabled" : "disabled");
    }
    std::string workbookModeState() override { return "0"; }
    bool runWorkbookSteps() override {
        events.push_back("workbook");
        return false;
    }
    SearchConditions searchConditions() override { return conditions; }
    std::string typedGroupName() override { return groupName; }
    void showCountLine(const std::string& text) override { events.push_back("count " + text); }
    void showStatusLine(const std::string& text) override { events.push_back("status " + text); }
    // "messages" is recorded before answering, so the sequence shows that the run got this far
    // even when it then stops because gone is set.
    bool letMessagesThrough() override {
        events.push_back("messages");
        return !gone;
    }

    SearchConditions conditions;
    std::string groupName;
    bool gone = false;
    std::vector<std::string> events;
};

class UploadRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The splash program's path is what RecordingDialogs and run() use to count its running
        // copies.
        splash = folder.file("qarin_LoadingEx.exe");
        fs::copy_file(TOLVEX_FAKE_SPLASH, splash);
        dialogs = std::make_unique<RecordingDialogs>(folder.dialogs(), splash);
        // The default script accepts every record; EndsAsTheServiceAndTheRowsDecide resets this
        // script for each case.
        soap.script([](tt::SoapScript& s) { s.acceptAllRecords = true; });
        // The site ini names the SOAP double's host, which is how Soap_Connect below reaches it.
        folder.writeFile("TolvexSite.ini", "[SERVICE]\r\nSOAP_HOST=" + soap.hostSetting() + "\r\n");
        // Sign-in state is global, so it is cleared before LoginId is set, which keeps an earlier
        // test's fields from carrying over.
        signInState() = {};
        signInState().LoginId = "tolvexdemo";
        ASSERT_TRUE(Soap_Connect());
    }
    void TearDown() override {
        // PosConn and the SOAP client are process-wide, so the next test's SetUp has to build them
        // again.
        PosConn.reset();
        soapClient().reset();
        signInState() = {};
    }

    // useSqlServer is true by default, and only the Product B test passes false. Whatever the end,
    // no copy of the splash may still be running once runUpload returns.
    UploadCounts run(Product product, bool useSqlServer = true) {
        UploadCounts counts = runUpload(posProduct(product), useSqlServer, view, *dialogs);
        EXPECT_EQ(tt::runningCopies(splash), 0);
        return counts;
    }
    Rows uploadedRecords() const { return upload_tests::uploadedRecords(soap); }
    std::vector<std::string> log() const { return untimedLog(folder); }

    tt::TempProgramFolder folder;
    tt::SoapServiceDouble soap;
    std::string splash;
    std::unique_ptr<RecordingDialogs> dialogs;
    RecordingView view;
};

// The MariaDB server holds four rows. The one with phone '010-1' is not among the three found.
// '010-*999-0000' is sent as 0109990000 with its empty name, and the name with & and <> reaches
// the double unchanged.
TEST_F(UploadRun, ProductAReadsMariaDbAndUploadsItsMembers) {
    tt::MariaDbServer server;
    server.run(R"(
CREATE DATABASE hmiy;
CREATE USER 'sa'@'%' IDENTIFIED BY 'KOLAVIRN';
GRANT ALL ON hmiy.* TO 'sa'@'%';
CREATE TABLE hmiy.kp_mem (mem_no int PRIMARY KEY, mem_hp varchar(20), mem_nm varchar(20),
  mem_sout char(1)) DEFAULT CHARSET=euckr;
INSERT INTO hmiy.kp_mem VALUES (1, '010-1234-5678', '김철수 & <가족>', '1'),
  (2, '010-*999-0000', '', '1'), (3, '010-1', '박민수', '1'), (4, '011-234-5678', '똠방각하', '1');
)");
    // Product A reads its server address from the VARDEN section.
    folder.writeFile("Tolvex.INI", "[VARDEN]\r\nDBSERVERIP=" + server.host() + "\r\n");
    // Surrounding spaces are kept: strGroupName must arrive exactly as typed.
    view.groupName = " 단골 ";
    const UploadCounts counts = run(Product::A);

    EXPECT_EQ(counts.end, UploadEnd::Uploaded);
    EXPECT_EQ(counts.found, 3);
    EXPECT_EQ(counts.accepted, 3);
    EXPECT_EQ(counts.refused, 0);
    EXPECT_EQ(
        uploadedRecords(),
        (Rows{{"01012345678", "김철수 & <가족>"}, {"0109990000", ""}, {"0112345678", "똠방각하"}}));
    auto uploads = soap.calls("QarinSoap_UploadM");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].argument("strGroupName"), " 단골 ");
    // A successful run: the button is disabled, then the count line, the sending status, one
    // message pump, the result line with 3 accepted and 0 refused, and the button is enabled
    // again.
    EXPECT_EQ(view.events, (std::vector<std::string>{"disabled", "count 유효회원검색결과 : 3명",
                                                     std::string("status ") + kSending, "messages",
                                                     "status " + resultLine("3", "0"), "enabled"}));
    EXPECT_TRUE(folder.dialogs().messages.empty());
    EXPECT_TRUE(log().empty());
}

// Products C and E on the SQL Server double: how the run ends, what it shows and logs.
struct EndCase {
    const char* name;
    Product product;
    // SQL that the TDS double runs on start to create Member and fill it.
    std::string setupSql;
    std::function<void(tt::SoapScript&)> script;
    UploadEnd end;
    // The number of members counted. A value above zero also means exactly one UploadM call is
    // expected.
    std::int32_t found;
    std::vector<std::string> boxes;  // texts of the message boxes shown
    std::vector<bool> splashUpAtBox; // whether the splash ran at each
    std::string lastStatus;          // the status line shown last ("" none)
    std::string logged;              // the start of the one log line ("" none)
};

// Each case starts from a script that accepts every record, and its own script changes it from
// there. NoMember has an empty table. GroupExists and Refused are the two refusal codes from the
// service. AbsentName has a NULL name, which stops the run before any upload, with the splash
// already gone when the box shows.
std::vector<EndCase> endCases() {
    auto none = [](tt::SoapScript&) {};
    return {
        {"NoMember",
         Product::C,
         kBrenvoTable,
         none,
         UploadEnd::NoMember,
         0,
         {},
         {},
         "유효 UPLOAD회원자료    성공: 0명 / 실패 : 0명",
         ""},
        {"GroupExists",
         Product::C,
         std::string(kBrenvoTable) + kTwoMembers,
         [](tt::SoapScript& s) {
             // With the upload refused and this code, the run ends as GroupExists and shows the
             // duplicate-group box while the splash is still running.
             s.uploadResult = false;
             s.uploadResultCode = "B5310";
         },
         UploadEnd::GroupExists,
         2,
         {"주소록 그룹이름이 중복되었습니다. 그룹이름을 바꾸어서 시도해 주세요."},
         {true},
         "주소록업로드 - 주소록 그룹이름 중복 에러",
         ""},
        {"Refused",
         Product::C,
         std::string(kBrenvoTable) + kTwoMembers,
         [](tt::SoapScript& s) {
             // With this code the run ends as UploadFailed, and the status line is its only sign,
             // with no box.
             s.uploadResult = false;
             s.uploadResultCode = "B9999";
         },
         UploadEnd::UploadFailed,
         2,
         {},
         {},
         "Tolvex 주소록자료 전송 실패",
         ""},
        // An absent name fails the whole document: no upload, the builder's line only.
        {"AbsentName",
         Product::E,
         std::string(kVantorTable) + R"(
INSERT INTO Member VALUES
  ('010-1234-5678', '김철수', 0, 1, 0, 0, NULL, NULL),
  ('010-8888-9999', NULL, 0, 1, 0, 0, NULL, NULL)
)",
         none,
         UploadEnd::QueryFailed,
         0,
         {"Tolvex 주소록 XML자료 생성중 발생한 오류 입니다."},
         {false},
         "",
         "[94] [ArrayToXml---basPublicFunction] \tInvalid use of Null"},
    };
}

// The folder, SOAP double, dialogs and view live for the whole loop, so each case clears what they
// recorded first. The log is only compared past the lines it already held.
TEST_F(UploadRun, EndsAsTheServiceAndTheRowsDecide) {
    for (const EndCase& c : endCases()) {
        SCOPED_TRACE(c.name);
        // Each case gets a new TDS double that holds only the product's database, filled by
        // setupSql, and it goes away at the end of the iteration.
        auto server =
            tt::TdsServerDouble::onDefaultPort({"admin",
                                                "pulan5302#",
                                                {std::string(posProduct(c.product).database)},
                                                c.setupSql,
                                                "",
                                                0,
                                                ""});
        // The ini section name and the database both come from posProduct, so C writes to one
        // section and E to another.
        folder.writeFile("Tolvex.INI", "[" + std::string(posProduct(c.product).iniSection) +
                                           "]\r\nDBSERVERIP=" + server->host() + "\r\n");
        soap.clear();
        // The lambda takes c by reference: it resets the script to its defaults and then applies
        // the case's changes.
        soap.script([&](tt::SoapScript& s) {
            s = {};
            s.acceptAllRecords = true;
            c.script(s);
        });
        folder.dialogs().messages.clear();
        dialogs->splashUpAtBox.clear();
        view.events.clear();
        const std::size_t logBefore = folder.logLines().size();

        const UploadCounts counts = run(c.product);
        EXPECT_EQ(counts.end, c.end);
        EXPECT_EQ(counts.found, c.found);
        std::vector<std::string> boxes;
        for (const auto& m : folder.dialogs().messages)
            boxes.push_back(m.text);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(dialogs->splashUpAtBox, c.splashUpAtBox);
        std::string lastStatus;
        // rfind(..., 0) == 0 tests for a "status " prefix, and substr(7) removes it, so the last
        // status shown wins.
        for (const auto& e : view.events)
            if (e.rfind("status ", 0) == 0)
                lastStatus = e.substr(7);
        EXPECT_EQ(lastStatus, c.lastStatus);
        ASSERT_FALSE(view.events.empty());
        EXPECT_EQ(view.events.back(), "enabled");
        auto lines = log();
        // Lines written by earlier cases are dropped. logBefore is 0 for the first case.
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(logBefore));
        if (c.logged.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].substr(0, c.logged.size()), c.logged);
        }
        // An upload call is expected only when rows were found. AbsentName finds 0, so it must
        // make none.
        EXPECT_EQ(soap.calls("QarinSoap_UploadM").size(), c.found > 0 ? 1u : 0u);
    }
}

TEST_F(UploadRun, AFailedConnectionSaysSoAndEnablesTheButtonAfterTheBox) {
    // No server is started in this test, so the run cannot connect to this address.
    folder.writeFile("Tolvex.INI", "[BRENVO]\r\nDBSERVERIP=127.0.0.1,1\r\n");
    const UploadCounts counts = run(Product::C);
    EXPECT_EQ(counts.end, UploadEnd::ConnectionFailed);
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].title, "접속실패");
    EXPECT_EQ(view.events, (std::vector<std::string>{"disabled", "enabled"}));
    EXPECT_TRUE(soap.calls("QarinSoap_UploadM").empty());
}

TEST_F(UploadRun, AWindowGoneAfterTheCountUploadsNothing) {
    auto server = tt::TdsServerDouble::onDefaultPort({"admin",
                                                      "pulan5302#",
                                                      {"QuentaServer"},
                                                      std::string(kBrenvoTable) + kTwoMembers,
                                                      "",
                                                      0,
                                                      ""});
    folder.writeFile("Tolvex.INI", "[BRENVO]\r\nDBSERVERIP=" + server->host() + "\r\n");
    // With gone set, letMessagesThrough answers false right after the count line.
    view.gone = true;
    EXPECT_EQ(run(Product::C).end, UploadEnd::WindowGone);
    EXPECT_TRUE(soap.calls("QarinSoap_UploadM").empty());
    // The run stops at the message pump and never records "enabled".
    EXPECT_EQ(view.events.back(), "messages");
}

TEST_F(UploadRun, CancellingTheFileDialogIsTrappedLoggedAndShown) {
    // A nullopt answer works as cancelling the file dialog. Product B with useSqlServer false is
    // the path that opens it.
    folder.dialogs().openFileAnswers.push_back(std::nullopt);
    const UploadCounts counts = run(Product::B, false);
    EXPECT_EQ(counts.end, UploadEnd::Trapped);
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].text, "데이터 업로드중 발생한 오류 입니다.");
    ASSERT_FALSE(log().empty());
    // The run catches the cancel, logs it under cmdUpload_Click with this code, and shows the
    // generic upload error box.
    EXPECT_EQ(log().back(), "[32755] [cmdUpload_Click---] \tCancel was selected.");
    EXPECT_EQ(view.events, (std::vector<std::string>{"disabled", "enabled"}));
}

} // namespace
