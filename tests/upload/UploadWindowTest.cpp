/*
 * Opens the five upload forms through the form registry while the clock is fixed, and checks their
 * defaults, their layout in twips, tab and key navigation, and the ini settings read at load. It
 * also checks how the date check boxes drive their pickers and how the contents of the controls
 * become the ZELT and Brenvo member queries. kVariants maps each form name to its product and to
 * the optional controls it has, and most tests loop over it. SetUp registers the forms and makes
 * the clock read now, so a test moves time by assigning to now. TearDown unloads every form and
 * delivers the deferred deletes so that each test starts with new windows.
 */
#include "upload/UploadWindow.h"
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "forms/FormRegistry.h"
#include "forms/KeyFocus.h"
#include "forms/PictureArray.h"
#include "forms/PictureButton.h"
#include "forms/PictureCheckBox.h"
#include "forms/Twips.h"
#include "upload/UploadForms.h"
#include "upload/queries/MemberQuery.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace tolvex;
using namespace tolvex::forms;
using namespace tolvex::upload;

namespace {

// One upload form and what sets it apart. grade marks A and D: they have the grade row and the
// to-date pickers, their pickers start enabled, and their lower rows are shifted. first is the
// object name expected to hold focus once the form is shown.
struct Variant {
    const char* form;
    Product product;
    bool grade;    // grade row and to-date pickers
    bool after;    // "이후" labels
    bool hint;     // workbook hint and help button
    bool workbook; // workbook-mode box
    const char* first;
};

// Only A and D have grade, only B has after, only C and E have hint, and only E has workbook.
const Variant kVariants[] = {
    {"frmTolvex_Upload_Varden", Product::A, true, false, false, false, "txtGroupName"},
    {"frmTolvex_Upload_LumoraPos", Product::B, false, true, false, false, "txtRemainPointF"},
    {"frmTolvex_Upload_Brenvo", Product::C, false, false, true, false, "txtRemainPointF"},
    {"frmTolvex_Upload_ZELT", Product::D, true, false, false, false, "txtGroupName"},
    {"frmTolvex_Upload", Product::E, false, false, true, true, "txtRemainPointF"},
};

using tolvex::testing::localTime;

class UploadWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerUploadForms();
        // The lambda reads now on every call, so changing now later, as
        // ReopeningRestoresEveryDefault does, changes what the forms see.
        now = localTime(2026, 3, 14, 10, 0);
        setClockForTesting([this] { return now; });
    }
    void TearDown() override {
        FormRegistry::instance().unloadAll();
        // Unloading can leave windows waiting for deferred deletion. Flushing those deletes here
        // destroys them before the next test opens the same names.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Looks the form up without showing it. A null result fails the test but is still returned, so
    // callers ASSERT on it before use.
    UploadWindow* open(const char* name) {
        auto* w = qobject_cast<UploadWindow*>(form(QString::fromUtf8(name)));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Showing the form and waiting until it is the active window is needed before any test reads
    // the focus or sends keys.
    UploadWindow* openShown(const char* name) {
        EXPECT_TRUE(showForm(QString::fromUtf8(name)));
        auto* w = qobject_cast<UploadWindow*>(form(QString::fromUtf8(name)));
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
    template <typename T> static T* child(QWidget* w, const char* name) {
        return w->findChild<T*>(QString::fromUtf8(name));
    }
    static QString focusName() {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
    }
    // The picker or box that holds the focus, by its design name (a picker's inner line edit
    // stands for the picker).
    static std::string focusOwner() {
        // Walks up from the focused widget to the first one with an object name. For example, a
        // QDateEdit's unnamed inner line edit is reported as the picker's own name.
        QWidget* f = QApplication::focusWidget();
        while (f && f->objectName().isEmpty())
            f = f->parentWidget();
        return f ? f->objectName().toStdString() : "";
    }
    // Types text key by key, Korean included.
    static void type(QWidget* w, const QString& text) {
        // Each character is sent as its own key event with Key_unknown and the character as its
        // text, so characters with no key code, such as Hangul syllables, still arrive as typed.
        for (QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    tolvex::testing::TempProgramFolder folder;
    std::time_t now = 0;
};

TEST_F(UploadWindowTest, EveryVariantLoadsWithItsDefaults) {
    const QDate today(2026, 3, 14);
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.form);
        UploadWindow* w = open(v.form);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->product(), v.product);
        EXPECT_EQ(w->windowTitle(), QString("Tolvex Ferrix for Pos Data연동"));
        // The expected size is the client area that fits inside an outer frame of 11115 by 6555
        // twips.
        EXPECT_EQ(w->size(), clientSizeForOuterTwips(11115, 6555));
        EXPECT_FALSE(w->windowIcon().isNull());

        auto* listImages = child<PictureArray>(w, "ListImages");
        ASSERT_NE(listImages, nullptr);
        for (const char* box : {"chkRDate", "chkHDate"}) {
            auto* chk = child<PictureCheckBox>(w, box);
            ASSERT_NE(chk, nullptr);
            EXPECT_EQ(chk->tag(), QString("0"));
            // The boxes draw from ListImages: when unchecked, the box shows the key that
            // ListImages gives for the unchecked picture.
            EXPECT_EQ(chk->pictureKey(), listImages->key(PictureCheckBox::kUncheckedPicture));
            EXPECT_EQ(chk->geometry().size(), QSize(13, 13));
        }
        // Pickers show today; B, C and E start with them switched off, A and D on.
        for (const char* name : {"txtRegFDT1", "txtVisitFDT1", "txtRegTDT1", "txtVisitTDT1"}) {
            auto* picker = child<QDateEdit>(w, name);
            // Names containing "TDT" are to-date pickers, which exist only in A and D.
            const bool toDate = QString(name).contains("TDT");
            if (toDate && !v.grade) {
                EXPECT_EQ(picker, nullptr) << name;
                continue;
            }
            ASSERT_NE(picker, nullptr) << name;
            EXPECT_EQ(picker->date(), today) << name;
            EXPECT_TRUE(picker->calendarPopup());
            // A picker starts enabled exactly in the grade variants, even though every date box
            // starts with tag "0".
            EXPECT_EQ(picker->isEnabled(), v.grade) << name;
        }
        EXPECT_EQ(child<QLineEdit>(w, "txtRemainPointF")->text(), "");
        EXPECT_EQ(child<QLineEdit>(w, "txtSumPointF")->text(), "");
        EXPECT_EQ(child<QLineEdit>(w, "txtGroupName")->text(), "기본그룹");
        EXPECT_EQ(child<QLineEdit>(w, "txtGroupName")->maxLength(), 15);
        EXPECT_EQ(child<QLabel>(w, "lblMessage(0)")->text(),
                  "검색조건 선택후 데이터 업로드버튼를 눌러주세요.");
        EXPECT_EQ(child<QLabel>(w, "lblMessage(1)")->text(), "");

        auto* grade = child<QLineEdit>(w, "txtGrade");
        EXPECT_EQ(grade != nullptr, v.grade);
        if (grade) {
            EXPECT_EQ(grade->text(), "");
            // Label1 appears in more than one variant: it shows the grade caption in A and D, and
            // "이후" in B.
            EXPECT_EQ(child<QLabel>(w, "Label1")->text(), "회원등급코드 : ");
        }
        EXPECT_EQ(child<QLabel>(w, "Label6") != nullptr, v.after);
        if (v.after) {
            EXPECT_EQ(child<QLabel>(w, "Label1")->text(), "이후");
        }
        EXPECT_EQ(child<QLabel>(w, "Label4") != nullptr, v.hint);
        auto* detail = child<PictureButton>(w, "cmdDetail");
        // cmdDetail may exist and be hidden. The hint variants need it to exist and be visible.
        EXPECT_EQ(detail && !detail->isHidden(), v.hint);
        EXPECT_EQ(child<PictureArray>(w, "imgDetail") != nullptr, v.hint);
        EXPECT_EQ(child<PictureCheckBox>(w, "chkVer") != nullptr, v.workbook);
        // Not every form has the progress bar, but where it exists it must start hidden.
        if (auto* bar = child<QWidget>(w, "shaProg1")) {
            EXPECT_TRUE(bar->isHidden());
        }

        for (const char* b : {"cmdUpload", "cmdConfig", "cmdTolvexAddressList", "cmdTolvex_Payment",
                              "cmdTolvex_SendMessage"}) {
            auto* button = child<PictureButton>(w, b);
            ASSERT_NE(button, nullptr) << b;
            EXPECT_FALSE(button->picture().isNull()) << b;
            EXPECT_TRUE(button->isEnabled()) << b;
        }
    }
}

// Places in twips as designed; A and D move the points row, the separator and the group row.
// Whatever LANG says, the calendar is the Korean one: Sunday first, Korean month names.
TEST_F(UploadWindowTest, DatePickersShowTheKoreanCalendar) {
    // The Varden form has all four pickers. Its calendars must be Korean whatever the process
    // locale: Sunday first, Qt's month 3 and day 7 (Sunday) named in Korean, and the field shown
    // as yyyy-MM-dd.
    UploadWindow* w = openShown("frmTolvex_Upload_Varden");
    for (const char* name : {"txtRegFDT1", "txtRegTDT1", "txtVisitFDT1", "txtVisitTDT1"}) {
        QCalendarWidget* calendar = child<QDateEdit>(w, name)->calendarWidget();
        EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Sunday) << name;
        EXPECT_EQ(calendar->locale().monthName(3), QString("3월")) << name;
        EXPECT_EQ(calendar->locale().dayName(7, QLocale::ShortFormat), QString("일")) << name;
    }
    EXPECT_EQ(child<QDateEdit>(w, "txtRegFDT1")->text(), QString("2026-03-14"));
}

TEST_F(UploadWindowTest, ControlsSitWhereTheyAreDesigned) {
    // l, t, w and h are the designed twips in B, C and E. dl and dt are added only in the grade
    // variants.
    struct Place {
        const char* control;
        int l, t, w, h; // B, C, E
        int dl, dt;     // extra in A and D
    };
    const Place places[] = {
        {"chkRDate", 390, 440, 195, 195, 0, 0},
        {"txtRegFDT1", 1260, 360, 1725, 315, 0, 0},
        {"txtVisitFDT1", 7020, 360, 1725, 315, 0, 0},
        {"Label2(1)", 705, 1500, 2415, 195, -15, 30},
        {"txtRemainPointF", 3210, 1515, 2115, 195, -15, 30},
        {"Shape2(2)", 7560, 1410, 2265, 405, -15, 30},
        {"txtSumPointF", 7635, 1515, 2115, 195, -15, 30},
        {"Label3(1)", 1290, 1980, 7320, 180, -15, 30},
        {"Image2", 495, 2790, 10005, 15, 0, 240},
        {"txtGroupName", 3840, 3315, 2895, 225, 0, 270},
        {"cmdUpload", 6840, 3240, 1605, 375, 0, 270},
        {"cmdTolvex_SendMessage", 9210, 4890, 1620, 585, 0, 0},
        {"lblMessage(1)", 5670, 5760, 4080, 180, 0, 0},
    };
    for (const Variant& v : kVariants) {
        UploadWindow* w = open(v.form);
        for (const Place& p : places) {
            QWidget* c = child<QWidget>(w, p.control);
            ASSERT_NE(c, nullptr) << v.form << " " << p.control;
            // For example, Label2(1) in A sits at left 705 - 15 = 690 and top 1500 + 30 = 1530,
            // and txtGroupName moves down 270 to top 3585.
            const int dl = v.grade ? p.dl : 0, dt = v.grade ? p.dt : 0;
            EXPECT_EQ(c->geometry(), twipsRect(p.l + dl, p.t + dt, p.w, p.h))
                << v.form << " " << p.control;
        }
    }
    // txtGrade and chkVer are each checked on one form only, since only A and D have txtGrade and
    // only E has chkVer.
    EXPECT_EQ(child<QWidget>(open("frmTolvex_Upload_ZELT"), "txtGrade")->geometry(),
              twipsRect(3210, 2460, 975, 195));
    EXPECT_EQ(child<QWidget>(open("frmTolvex_Upload"), "chkVer")->geometry(),
              twipsRect(6210, 2940, 195, 195));
}

TEST_F(UploadWindowTest, ProductBReadsItsDatabaseKindAtLoad) {
    // Any case of "true", with the spaces around it trimmed, means SQL Server. A missing key,
    // "yes" and "1" all mean not. nullptr writes an empty ini.
    const std::pair<const char*, bool> cases[] = {
        {"True", true},   {"TRUE", true},   {"true", true}, {" True ", true},
        {"False", false}, {nullptr, false}, {"yes", false}, {"1", false}};
    for (const auto& [value, sqlServer] : cases) {
        folder.writeFile("Tolvex.INI", value
                                           ? std::string("[LUMORAPOS]\r\nDB_KIND=") + value + "\r\n"
                                           : std::string());
        // The ini is read when the form loads, so the form is unloaded before each case to make
        // open() load it again.
        unloadForm("frmTolvex_Upload_LumoraPos");
        EXPECT_EQ(open("frmTolvex_Upload_LumoraPos")->useSqlServer(), sqlServer)
            << (value ? value : "(missing)");
    }
}

TEST_F(UploadWindowTest, ProductEStartsItsWorkbookModeAsStored) {
    // "1", with the spaces around it trimmed, turns the mode on. "01", "2", "0" and a missing key
    // leave it off, and the box's tag and picture follow.
    const std::pair<const char*, bool> cases[] = {{"1", true},      {" 1 ", true}, {"0", false},
                                                  {nullptr, false}, {"01", false}, {"2", false}};
    for (const auto& [value, on] : cases) {
        folder.writeFile("Tolvex.INI",
                         value ? std::string("[VANTOR]\r\nENCRYPTION=") + value + "\r\n" : "");
        unloadForm("frmTolvex_Upload");
        UploadWindow* w = open("frmTolvex_Upload");
        auto* chkVer = child<PictureCheckBox>(w, "chkVer");
        EXPECT_EQ(chkVer->tag(), on ? "1" : "0") << (value ? value : "(missing)");
        EXPECT_EQ(chkVer->pictureKey(), child<PictureArray>(w, "ListImages")
                                            ->key(on ? PictureCheckBox::kCheckedPicture
                                                     : PictureCheckBox::kUncheckedPicture));
    }
}

TEST_F(UploadWindowTest, WorkbookModeLabelTogglesItsBox) {
    // No ini is written in this test, so the box starts off: clicking its label turns it on, and
    // clicking the box itself turns it back off.
    UploadWindow* w = openShown("frmTolvex_Upload");
    auto* chkVer = child<PictureCheckBox>(w, "chkVer");
    QTest::mouseClick(child<QWidget>(w, "lblChkVer"), Qt::LeftButton);
    EXPECT_EQ(chkVer->tag(), "1");
    QTest::mouseClick(chkVer, Qt::LeftButton);
    EXPECT_EQ(chkVer->tag(), "0");
}

TEST_F(UploadWindowTest, OpeningFocusesTheFirstBoxOfTheTabOrder) {
    for (const Variant& v : kVariants) {
        UploadWindow* w = openShown(v.form);
        EXPECT_EQ(focusName(), v.first) << v.form;
        if (v.product != Product::A && v.product != Product::D) {
            // In B, C and E the points box is the first in the tab order and opens in Hangul input
            // mode.
            EXPECT_EQ(imeModeOf(child<QWidget>(w, "txtRemainPointF")), kImeHangul);
        }
        // The window is closed and its deletion flushed before the next variant is shown, so only
        // one upload window holds the focus at a time.
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Tab skips disabled pickers. A and D start with their pickers enabled, C keeps them off and skips
// them, and B and E turn both date boxes on first so their pickers join the walk. Each order ends
// where it began, which shows that the walk wraps around.
TEST_F(UploadWindowTest, TabWalksTheDesignedOrderSkippingDisabledPickers) {
    struct Case {
        const char* form;
        bool datesOn;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"frmTolvex_Upload_Varden",
         false,
         {"txtGroupName", "txtRegFDT1", "txtRegTDT1", "txtVisitFDT1", "txtVisitTDT1", "txtGrade",
          "txtSumPointF", "txtRemainPointF", "txtGroupName"}},
        {"frmTolvex_Upload_ZELT",
         false,
         {"txtGroupName", "txtRegFDT1", "txtRegTDT1", "txtVisitFDT1", "txtVisitTDT1", "txtGrade",
          "txtSumPointF", "txtRemainPointF", "txtGroupName"}},
        {"frmTolvex_Upload_Brenvo",
         false,
         {"txtRemainPointF", "txtSumPointF", "txtGroupName", "txtRemainPointF"}},
        {"frmTolvex_Upload_LumoraPos",
         true,
         {"txtRemainPointF", "txtSumPointF", "txtGroupName", "txtRegFDT1", "txtVisitFDT1",
          "txtRemainPointF"}},
        {"frmTolvex_Upload",
         true,
         {"txtRemainPointF", "txtSumPointF", "txtGroupName", "txtRegFDT1", "txtVisitFDT1",
          "txtRemainPointF"}},
    };
    for (const Case& c : cases) {
        UploadWindow* w = openShown(c.form);
        if (c.datesOn) {
            QTest::mouseClick(child<QWidget>(w, "chkRDate"), Qt::LeftButton);
            QTest::mouseClick(child<QWidget>(w, "chkHDate"), Qt::LeftButton);
            // After the clicks, focus is put back on the order's first control so the walk starts
            // from there.
            child<QWidget>(w, c.order.front().c_str())->setFocus();
        }
        // The first entry is taken before any Tab, and each Tab then adds one entry, so walked has
        // exactly as many entries as order.
        std::vector<std::string> walked{focusOwner()};
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked.push_back(focusOwner());
        }
        EXPECT_EQ(walked, c.order) << c.form;
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(UploadWindowTest, DateBoxesToggleTheirPickers) {
    for (const Variant& v : kVariants) {
        UploadWindow* w = openShown(v.form);
        auto* chk = child<PictureCheckBox>(w, "chkHDate");
        auto* listImages = child<PictureArray>(w, "ListImages");
        // Clicking turns the visit box on, which enables the from-picker and, in A and D, the
        // to-picker. Clicking again disables them but leaves their date unchanged.
        QTest::mouseClick(chk, Qt::LeftButton);
        EXPECT_EQ(chk->tag(), "1") << v.form;
        EXPECT_EQ(chk->pictureKey(), listImages->key(PictureCheckBox::kCheckedPicture));
        EXPECT_TRUE(child<QWidget>(w, "txtVisitFDT1")->isEnabled());
        if (v.grade) {
            EXPECT_TRUE(child<QWidget>(w, "txtVisitTDT1")->isEnabled());
        }
        QTest::mouseClick(chk, Qt::LeftButton);
        EXPECT_EQ(chk->tag(), "0");
        EXPECT_EQ(chk->pictureKey(), listImages->key(PictureCheckBox::kUncheckedPicture));
        EXPECT_FALSE(child<QWidget>(w, "txtVisitFDT1")->isEnabled());
        EXPECT_EQ(child<QDateEdit>(w, "txtVisitFDT1")->date(), QDate(2026, 3, 14));
        if (v.grade) {
            EXPECT_FALSE(child<QWidget>(w, "txtVisitTDT1")->isEnabled());
        }
        // The painted caption beside the box is no part of it.
        EXPECT_FALSE(child<QWidget>(w, "chkRDate")
                         ->geometry()
                         .contains(twipsRect(390, 440, 195, 195).topRight() + QPoint(10, 5)));
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(UploadWindowTest, PointBoxesMoveByKeyAndKeepWhatIsTyped) {
    // Return moves from the remain box to the sum box and stays put on the sum box. Up moves back
    // to the remain box with its text selected and stays put there. The typed "abc" survives all
    // of it.
    UploadWindow* w = openShown("frmTolvex_Upload_Brenvo");
    auto* remain = child<QLineEdit>(w, "txtRemainPointF");
    auto* sum = child<QLineEdit>(w, "txtSumPointF");
    QTest::keyClicks(remain, "abc");
    QTest::keyClick(remain, Qt::Key_Return);
    EXPECT_EQ(focusName(), "txtSumPointF");
    QTest::keyClick(sum, Qt::Key_Return);
    EXPECT_EQ(focusName(), "txtSumPointF");
    QTest::keyClick(sum, Qt::Key_Up);
    EXPECT_EQ(focusName(), "txtRemainPointF");
    EXPECT_EQ(remain->selectedText(), "abc");
    QTest::keyClick(remain, Qt::Key_Up);
    EXPECT_EQ(focusName(), "txtRemainPointF");
    EXPECT_EQ(remain->text(), "abc");
}

TEST_F(UploadWindowTest, GroupNameTakesNoSixteenthCharacter) {
    UploadWindow* w = openShown("frmTolvex_Upload_ZELT");
    auto* group = child<QLineEdit>(w, "txtGroupName");
    group->selectAll();
    // The 16 syllables replace the selected default text. maxLength 15 keeps the first fifteen and
    // drops the last one.
    type(group, "가나다라마바사아자차카타파하가나");
    EXPECT_EQ(group->text(), "가나다라마바사아자차카타파하가");
}

TEST_F(UploadWindowTest, ReopeningRestoresEveryDefault) {
    UploadWindow* w = openShown("frmTolvex_Upload_ZELT");
    child<QLineEdit>(w, "txtGrade")->setText("3");
    child<QLineEdit>(w, "txtGroupName")->setText("VIP");
    QTest::mouseClick(child<QWidget>(w, "chkRDate"), Qt::LeftButton);
    // The open window keeps the day it was loaded on. Only after unloading and reopening do all
    // defaults return, with the pickers on the new day, 15 March.
    now = localTime(2026, 3, 15, 0, 5); // past midnight: the open window keeps its day
    EXPECT_EQ(child<QDateEdit>(w, "txtRegFDT1")->date(), QDate(2026, 3, 14));
    unloadForm("frmTolvex_Upload_ZELT");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = open("frmTolvex_Upload_ZELT");
    EXPECT_EQ(child<QLineEdit>(w, "txtGrade")->text(), "");
    EXPECT_EQ(child<QLineEdit>(w, "txtGroupName")->text(), "기본그룹");
    EXPECT_EQ(child<PictureCheckBox>(w, "chkRDate")->tag(), "0");
    EXPECT_EQ(child<QDateEdit>(w, "txtRegFDT1")->date(), QDate(2026, 3, 15));
}

// What the controls hold reaches the queries as condition values, typed text as bound values.
TEST_F(UploadWindowTest, SearchConditionsReachTheQueries) {
    // In ZELT, the grade " 3 " becomes the string "3", "1,500" becomes the integer 1500, and the
    // visit date becomes its yyyy-MM-dd text. The parameters follow that order. The non-numeric
    // sum adds no Cus_TPoint test, and the registration date is ignored because its box is off.
    UploadWindow* d = openShown("frmTolvex_Upload_ZELT");
    QTest::keyClicks(child<QLineEdit>(d, "txtGrade"), " 3 ");
    QTest::keyClicks(child<QLineEdit>(d, "txtRemainPointF"), "1,500");
    type(child<QLineEdit>(d, "txtSumPointF"), "많이");
    QTest::mouseClick(child<QWidget>(d, "chkHDate"), Qt::LeftButton);
    child<QDateEdit>(d, "txtVisitFDT1")->setDate(QDate(2025, 12, 1));
    child<QDateEdit>(d, "txtRegFDT1")->setDate(QDate(2020, 1, 1)); // condition off
    MemberQuery q = zeltMemberQuery(d->searchConditions());
    EXPECT_NE(q.sql.find(" AND Cus_Class = ? AND   Cus_Point >= ? AND    Vis_Date >= ?"),
              std::string::npos)
        << q.sql;
    EXPECT_EQ(q.sql.find("Write_Date"), std::string::npos);
    EXPECT_EQ(q.sql.find("Cus_TPoint"), std::string::npos);
    EXPECT_EQ(q.params,
              (std::vector<FieldValue>{FieldValue{std::string("3")}, FieldValue{std::int64_t{1500}},
                                       FieldValue{std::string("2025-12-01")}}));

    UploadWindow* c = openShown("frmTolvex_Upload_Brenvo");
    QTest::mouseClick(child<QWidget>(c, "chkRDate"), Qt::LeftButton);
    child<QDateEdit>(c, "txtRegFDT1")->setDate(QDate(2024, 2, 29));
    QTest::keyClicks(child<QLineEdit>(c, "txtSumPointF"), " 20000 ");
    // In Brenvo, " 20000 " becomes the integer 20000 and comes before the checked registration
    // date, as the SQL text places the two conditions.
    MemberQuery cq = brenvoMemberQuery(c->searchConditions());
    EXPECT_EQ(cq.params, (std::vector<FieldValue>{FieldValue{std::int64_t{20000}},
                                                  FieldValue{std::string("2024-02-29")}}));
    EXPECT_NE(cq.sql.find("A.TotalPoint >= ? AND    convert(varchar(10),A.RegDate,120) >= ?"),
              std::string::npos);
}

} // namespace
