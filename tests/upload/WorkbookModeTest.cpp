#include "TdsServerDouble.h"
#include "UploadActionFixture.h"
#include "WorkbookFixtures.h"
#include "forms/PictureCheckBox.h"
#include "forms/QtPlatform.h"
#include "forms/Shape.h"
#include "forms/Twips.h"
#include "platform/Clock.h"
#include "platform/DoEvents.h"
#include "pos_sources/workbook/modExcel.h"

#include <QFontMetrics>

#include <functional>
#include <map>
#include <set>

using namespace tolvex::upload_tests;

namespace {

using Cell = tt::FixtureCell;
using tt::Writer;

const char* const kProcessingError = "엑셀파일 처리중 발생한 오류 입니다.";
const char* const kExcelTitle = "Excel불러오기오류";
const char* const kCountLine3 = "회원 휴대폰번호 추출중 ........     엑셀원본자료회원 : 3명";

// Product E's members as its POS keeps them: the mobile numbers masked, char columns padded.
const char* const kMemberTable = R"(CREATE TABLE MEMBER (mem_code int NULL,
  mem_cel char(20) NULL, mem_name char(20) NULL, mem_point int NULL, mem_pointsum int NULL,
  mem_rdate datetime NULL, mem_hdate datetime NULL, mem_apply int NULL, mem_status smallint NULL)
GO
INSERT INTO MEMBER VALUES
  (1, '010-****-5678', '김철수', 100, 200, '2024-01-05', '2024-02-01', 0, 1),
  (2, '010-****-2222', '이영희', 0, 0, '2024-01-05', NULL, 0, 1),
  (3, '010-****-3333', '박민수', 0, 0, '2024-01-05', NULL, 0, 1),
  (4, '010-9999-0000', '목록에없음', 0, 0, '2024-01-05', NULL, 0, 1)
GO
)";

const std::vector<Cell> kHeader = {"번호", "회원코드", "성명", "성별",
                                   "비율", "전화번호", "주소", "휴대전화"};

std::vector<Cell> memberRow(double number, const char* name, Cell mobile) {
    return {number, "M", name, std::nullopt, std::nullopt, std::nullopt, std::nullopt, mobile};
}

// The shop's export: three rows that qualify (one number stored as a number, without its
// leading zero) and one whose number is too short to.
tt::FixtureWorkbook threeMembers() {
    return {
        {"회원목록",
         {kHeader, memberRow(1, "김철수", "01012345678"), memberRow(2, "이영희", "010-5555-2222"),
          memberRow(3, "짧은번호", "0101234"), memberRow(4, "박민수", 1012343333.0)}},
        {"기타", {{"a"}, {"b"}}}};
}

const Rows kThreeUploaded = {
    {"01012345678", "김철수"}, {"01055552222", "이영희"}, {"1012343333", "박민수"}};

// What the window showed each time the fill let messages through.
struct Shown {
    std::string percent;
    int barWidth = 0;
    bool edge = false, bar = false, percentShown = false, sign = false;
    std::string countLine;
    std::string faults; // the shown labels cut or running into the frame or each other
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{" << s.percent << "% " << s.barWidth << " " << s.edge << s.bar << s.percentShown
               << s.sign << " " << s.countLine << " faults:" << s.faults << "}";
}

// Where a label draws its text, in its window's coordinates.
QRect drawnText(const QLabel* label) {
    return QFontMetrics(label->font())
        .boundingRect(label->contentsRect(), static_cast<int>(label->alignment()), label->text())
        .translated(label->pos());
}

// The shown labels of the progress and the count line whose text, in the font the label draws
// with, is wider than the label, and the progress labels whose text comes nearer the bar's frame
// or the other label than the designed space between the number and the sign: a digit against
// the frame's edge reads as another digit.
std::string labelFaults(QWidget* window) {
    std::string faults;
    auto fault = [&faults](const std::string& what) {
        faults += (faults.empty() ? "" : ", ") + what;
    };
    for (const char* name : {"lblPercent", "lbl1", "lblMessage(0)"}) {
        auto* label = child<QLabel>(window, name);
        if (label->isVisible() &&
            QFontMetrics(label->font()).horizontalAdvance(label->text()) > label->width())
            fault(std::string(name) + " cut");
    }
    const int space = twipsToPixels(30);
    auto withSpace = [space](const QLabel* label) {
        return drawnText(label).adjusted(-space, 0, space, 0);
    };
    const QRect frame = child<QWidget>(window, "shaEdge1")->geometry();
    auto* number = child<QLabel>(window, "lblPercent");
    auto* sign = child<QLabel>(window, "lbl1");
    if (number->isVisible() && withSpace(number).intersects(frame))
        fault("lblPercent on shaEdge1");
    if (sign->isVisible() && withSpace(sign).intersects(frame))
        fault("lbl1 on shaEdge1");
    if (number->isVisible() && sign->isVisible() && withSpace(number).intersects(drawnText(sign)))
        fault("lblPercent on lbl1");
    return faults;
}

class WorkbookMode : public UploadAction {
protected:
    void SetUp() override {
        UploadAction::SetUp();
        setClockForTesting([] { return tt::localTime(2024, 1, 5, 10, 30); });
        fs::create_directories(folder.file("exports"));
        tt::TdsDoubleOptions options;
        options.databases = {"vantor"};
        options.setupSql = kMemberTable;
        server = tt::TdsServerDouble::onDefaultPort(options);
        writeIni("1");
    }
    void TearDown() override {
        installQtDoEvents();
        setClockForTesting({});
        UploadAction::TearDown();
        ExcelConn.reset();
    }

    void writeIni(const std::string& encryption, const std::string& host = "") {
        folder.writeFile("Tolvex.INI",
                         "[VANTOR]\r\nDBSERVERIP=" + (host.empty() ? server->host() : host) +
                             "\r\nENCRYPTION=" + encryption +
                             "\r\nEXCELFILEPATH=" + folder.file("exports") + "\r\n");
    }
    std::string write(const tt::FixtureWorkbook& workbook, Writer writer, const std::string& name) {
        return tt::writeWorkbook(workbook, writer, folder.file("exports"), name);
    }
    std::string dayExport(const tt::FixtureWorkbook& workbook) {
        return write(workbook, Writer::Xlwt, "회원목록(20240105).xls");
    }

    // Records what the window shows at every pass of messages, and lets `during` act there;
    // Qt's pending events are then processed unless `during` answers false.
    void watchMessages(UploadWindow* w, std::function<bool(int pass)> during = {}) {
        QPointer<UploadWindow> window(w);
        setDoEventsHook([this, window, during] {
            const int pass = static_cast<int>(shown.size());
            if (window) {
                Shown s;
                s.percent = text(window, "lblPercent");
                s.barWidth = child<Shape>(window, "shaProg1")->widthTwips();
                s.edge = child<QWidget>(window, "shaEdge1")->isVisible();
                s.bar = child<QWidget>(window, "shaProg1")->isVisible();
                s.percentShown = child<QWidget>(window, "lblPercent")->isVisible();
                s.sign = child<QWidget>(window, "lbl1")->isVisible();
                s.countLine = text(window, "lblMessage(0)");
                s.faults = labelFaults(window);
                shown.push_back(s);
            } else {
                shown.push_back({});
            }
            if (!during || during(pass))
                QCoreApplication::processEvents(QEventLoop::AllEvents);
        });
    }

    // Code and number of every staged member.
    Rows staged() {
        Rows out;
        for (const auto& row : PosConn->query("SELECT mem_code, mem_cel FROM Member_ZQ").rows) {
            std::vector<std::string> r;
            for (const auto& v : row) {
                std::string t = fieldText(v).value_or("<null>");
                r.push_back(t.substr(0, t.find_last_not_of(' ') + 1));
            }
            out.push_back(r);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    bool queried(const char* table) {
        for (const auto& s : server->statements())
            if (s.sql.find(std::string(" FROM  ") + table + " WHERE") != std::string::npos)
                return true;
        return false;
    }
    bool progressHidden(QWidget* w) {
        for (const char* name : {"shaEdge1", "shaProg1", "lblPercent", "lbl1"})
            if (!child<QWidget>(w, name)->isHidden())
                return false;
        return child<Shape>(w, "shaProg1")->widthTwips() == 0;
    }
    void expectOnlyMessage(const std::string& message, const std::string& title) {
        ASSERT_EQ(folder.dialogs().messages.size(), 1u);
        EXPECT_EQ(folder.dialogs().messages[0].text, message);
        EXPECT_EQ(folder.dialogs().messages[0].title, title);
        EXPECT_EQ(folder.dialogs().messages[0].icon, MsgIcon::Information);
    }

    std::unique_ptr<tt::TdsServerDouble> server;
    std::vector<Shown> shown;
};

TEST_F(WorkbookMode, TheDaysExportFillsTheStagingTableThatTheUploadReads) {
    dayExport(threeMembers());
    write(threeMembers(), Writer::Openpyxl, "다른파일.xlsx");
    UploadWindow* w = openShown("frmTolvex_Upload");
    clickUpload(w);

    EXPECT_TRUE(folder.dialogs().openFiles.empty());
    EXPECT_TRUE(folder.dialogs().messages.empty());
    EXPECT_EQ(staged(), (Rows{{"1", "01012345678"}, {"2", "010-5555-2222"}, {"3", "1012343333"}}));
    EXPECT_TRUE(queried("Member_ZQ"));
    EXPECT_FALSE(queried("Member"));
    // The members of the staging table, with the workbook's full numbers.
    EXPECT_EQ(uploadedRecords(), kThreeUploaded);
    EXPECT_EQ(text(w, "lblMessage(0)"), "유효회원검색결과 : 3명");
    EXPECT_EQ(text(w, "lblMessage(1)"), resultLine("3", "0"));
    EXPECT_EQ(ExcelConn, nullptr);
    EXPECT_TRUE(progressHidden(w));
    EXPECT_NE(folder.readFile("Tolvex.INI").find("ENCRYPTION=1"), std::string::npos);
    EXPECT_TRUE(folder.logLines().empty());

    // The table is created when missing, emptied and refilled at every upload.
    auto statements = server->statements();
    auto at = [&](const std::string& start) {
        for (std::size_t i = 0; i < statements.size(); ++i)
            if (statements[i].sql.rfind(start, 0) == 0)
                return static_cast<int>(i);
        return -1;
    };
    EXPECT_GE(at("if not exists ( select table_name"), 0);
    EXPECT_GT(at("Delete from Member_ZQ"), at("if not exists ( select table_name"));
    EXPECT_GT(at("SELECT mem_code FROM MEMBER"), at("Delete from Member_ZQ"));
}

TEST_F(WorkbookMode, AChosenXlsxIsFilledFrom) {
    const std::string file = write(threeMembers(), Writer::Openpyxl, "members.xlsx");
    folder.dialogs().openFileAnswers.push_back(file);
    UploadWindow* w = openShown("frmTolvex_Upload");
    clickUpload(w);

    ASSERT_EQ(folder.dialogs().openFiles.size(), 1u);
    EXPECT_EQ(folder.dialogs().openFiles[0].initialFolder, folder.file("exports"));
    EXPECT_TRUE(folder.dialogs().messages.empty());
    EXPECT_EQ(uploadedRecords(), kThreeUploaded);
    EXPECT_EQ(ExcelConn, nullptr);
}

TEST_F(WorkbookMode, CancellingTheDialogEndsTheUploadSilently) {
    folder.dialogs().openFileAnswers.push_back(std::nullopt);
    UploadWindow* w = openShown("frmTolvex_Upload");
    clickUpload(w); // the button is enabled again

    EXPECT_EQ(folder.dialogs().openFiles.size(), 1u);
    EXPECT_TRUE(folder.dialogs().messages.empty());
    EXPECT_TRUE(uploads().empty());
    EXPECT_FALSE(queried("Member_ZQ"));
    EXPECT_FALSE(queried("Member"));
    EXPECT_EQ(text(w, "lblMessage(0)"), kDesignMessage);
    EXPECT_TRUE(folder.logLines().empty());
}

TEST_F(WorkbookMode, ThreeRowsMoveTheBarInThirds) {
    dayExport(threeMembers());
    UploadWindow* w = openShown("frmTolvex_Upload");
    watchMessages(w);
    clickUpload(w);

    // Three rows, then the passes after the status line and at the splash's end.
    ASSERT_EQ(shown.size(), 5u);
    const std::vector<Shown> rows(shown.begin(), shown.begin() + 3);
    EXPECT_EQ(rows, (std::vector<Shown>{{"33", 2125, true, true, true, true, kCountLine3, ""},
                                        {"67", 4250, true, true, true, true, kCountLine3, ""},
                                        {"100", 6375, true, true, true, true, kCountLine3, ""}}));
    EXPECT_FALSE(shown[3].edge || shown[3].bar || shown[3].percentShown || shown[3].sign);
    EXPECT_TRUE(progressHidden(w));
    EXPECT_EQ(uploadedRecords(), kThreeUploaded);
}

TEST_F(WorkbookMode, HalvesOfThePercentageGoToTheEvenNeighbour) {
    std::vector<std::vector<Cell>> rows{kHeader};
    for (int i = 0; i < 8; ++i)
        rows.push_back(memberRow(i + 1, "없는회원", "0107000000"));
    dayExport({{"회원목록", rows}});
    UploadWindow* w = openShown("frmTolvex_Upload");
    watchMessages(w);
    clickUpload(w);

    std::vector<std::string> percents;
    for (std::size_t i = 0; i < 8 && i < shown.size(); ++i)
        percents.push_back(shown[i].percent);
    EXPECT_EQ(percents,
              (std::vector<std::string>{"12", "25", "38", "50", "62", "75", "88", "100"}));
}

TEST_F(WorkbookMode, ThousandsOfRowsAreCountedWithASeparator) {
    std::vector<std::vector<Cell>> rows{kHeader};
    std::vector<std::string> numbers; // the cells hold pointers into these
    numbers.reserve(1234);
    for (int i = 0; i < 1234; ++i)
        numbers.push_back("0107000" + std::to_string(1000 + i));
    for (int i = 0; i < 1234; ++i)
        rows.push_back(memberRow(i + 1, "회원", numbers[static_cast<std::size_t>(i)].c_str()));
    dayExport({{"회원목록", rows}});
    UploadWindow* w = openShown("frmTolvex_Upload");
    watchMessages(w);
    clickUpload(w);

    ASSERT_EQ(shown.size(), 1235u);
    EXPECT_EQ(shown[0].countLine, "회원 휴대폰번호 추출중 ........     엑셀원본자료회원 : 1,234명");
    // Every percentage from 0 to 100 is shown whole, clear of the bar's frame and of the sign,
    // and every other label whole.
    std::set<std::string> percents;
    std::map<std::string, std::string> faults; // by the shown text of the percentage
    for (const Shown& s : shown) {
        if (s.percentShown)
            percents.insert(s.percent);
        if (!s.faults.empty())
            faults[s.percent] = s.faults;
    }
    EXPECT_EQ(percents.size(), 101u);
    EXPECT_EQ(faults, (std::map<std::string, std::string>{}));
    EXPECT_EQ(shown[0].percent, "0");
    EXPECT_EQ(shown[616].percent, "50");
    EXPECT_EQ(shown[1233].percent, "100");
    EXPECT_TRUE(uploads().empty()); // nobody matched
    EXPECT_EQ(text(w, "lblMessage(0)"), "유효회원검색결과 : 0명");
}

TEST_F(WorkbookMode, ASheetWithoutTheMobileColumnFailsWithTheWorkbookQueryLogged) {
    // A staged member from an earlier upload goes all the same.
    server->load("CREATE TABLE Member_ZQ (mem_code int NOT NULL, mem_cel char(20) NULL, "
                 "mem_name char(20) NULL, mem_point int NULL, mem_pointsum int NULL, mem_rdate "
                 "datetime NULL, mem_hdate datetime NULL, mem_apply int NULL, mem_status "
                 "smallint NULL)\nGO\nINSERT INTO Member_ZQ (mem_code, mem_cel) VALUES (9, '0')");
    dayExport({{"회원목록", {{"성명", "전화"}, {"김철수", "01012345678"}}}});
    UploadWindow* w = openShown("frmTolvex_Upload");
    clickUpload(w);

    expectOnlyMessage(kProcessingError, kExcelTitle);
    EXPECT_EQ(ExcelConn, nullptr);
    EXPECT_TRUE(staged().empty());
    EXPECT_TRUE(uploads().empty());
    EXPECT_FALSE(queried("Member_ZQ"));
    EXPECT_TRUE(progressHidden(w));
    EXPECT_EQ(text(w, "lblMessage(0)"), kDesignMessage);
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("] [Post_Member_ZQ_From_Excel---SELECT * From [회원목록$] WHERE "
                            "LEN([휴대전화]) > 8] \t"),
              std::string::npos)
        << lines[0];
}

TEST_F(WorkbookMode, ASheetWithoutQualifyingRowsEmptiesTheStagingTableAndShowsNoBar) {
    dayExport({{"회원목록", {kHeader, memberRow(1, "김철수", "0101234")}}});
    UploadWindow* w = openShown("frmTolvex_Upload");
    watchMessages(w);
    clickUpload(w);

    ASSERT_EQ(shown.size(), 1u); // only the pass after the status line
    EXPECT_EQ(shown[0].countLine, "유효회원검색결과 : 0명");
    EXPECT_FALSE(shown[0].edge);
    EXPECT_TRUE(staged().empty());
    EXPECT_TRUE(queried("Member_ZQ"));
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

// The box's state is stored when the upload starts, before anything can fail.
TEST_F(WorkbookMode, TheModeIsStoredEvenWhenTheConnectionFails) {
    for (const char* stored : {"0", "1"}) {
        writeIni(stored, "127.0.0.1,1");
        folder.dialogs().messages.clear();
        UploadWindow* w = openShown("frmTolvex_Upload");
        QTest::mouseClick(child<QWidget>(w, "chkVer"), Qt::LeftButton);
        clickUpload(w);
        const std::string expected = std::string("ENCRYPTION=") + (stored[0] == '0' ? "1" : "0");
        EXPECT_NE(folder.readFile("Tolvex.INI").find(expected), std::string::npos) << expected;
        expectOnlyMessage("DB접속에 실패하였습니다.", "접속실패");
        EXPECT_TRUE(folder.dialogs().openFiles.empty());
        unloadForm(QStringLiteral("frmTolvex_Upload"));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The table the query reads is decided after the fill, by the box as it is then.
TEST_F(WorkbookMode, SwitchingTheModeOffDuringTheFillReadsTheMemberTable) {
    dayExport(threeMembers());
    UploadWindow* w = openShown("frmTolvex_Upload");
    watchMessages(w, [w](int pass) {
        if (pass == 1)
            QTest::mouseClick(child<QWidget>(w, "lblChkVer"), Qt::LeftButton);
        return true;
    });
    clickUpload(w);
    EXPECT_EQ(staged().size(), 3u); // the fill went on to its end
    EXPECT_TRUE(queried("Member"));
    EXPECT_FALSE(queried("Member_ZQ"));
    // The member table's rows, with the numbers as the POS masks them.
    ASSERT_EQ(uploadedRecords().size(), 4u);
    EXPECT_EQ(uploadedRecords()[0], (std::vector<std::string>{"0105678", "김철수"}));
}

// Closing the window while the fill lets messages through ends the fill at that row: the
// workbook is released, nothing is uploaded and nothing is shown, whether the window is
// deleted by then (Qt deletes it while it processes the messages) or only closed.
TEST_F(WorkbookMode, ClosingTheWindowDuringTheFillEndsIt) {
    for (bool deletedAtOnce : {true, false}) {
        SCOPED_TRACE(deletedAtOnce ? "deleted" : "closed, its deletion pending");
        soap.clear();
        folder.dialogs().messages.clear();
        shown.clear();
        dayExport(threeMembers());
        UploadWindow* w = openShown("frmTolvex_Upload");
        QPointer<UploadWindow> window(w);
        watchMessages(w, [deletedAtOnce](int pass) {
            if (pass != 1)
                return true;
            unloadForm(QStringLiteral("frmTolvex_Upload"));
            return deletedAtOnce;
        });
        QTest::mouseClick(child<PictureButton>(w, "cmdUpload"), Qt::LeftButton);
        EXPECT_EQ(window.isNull(), deletedAtOnce);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());

        EXPECT_EQ(shown.size(), 2u);
        EXPECT_EQ(staged().size(), 2u); // the rows handed on before the close
        EXPECT_EQ(ExcelConn, nullptr);
        EXPECT_TRUE(uploads().empty());
        EXPECT_TRUE(folder.dialogs().messages.empty());
        EXPECT_EQ(runningCopies(splash), 0);
    }
}

} // namespace
