// Layout of the five settings windows: frame, menu, controls, visibility, tab order.
#include "SettingsFixture.h"

#include "forms/FormRegistry.h"
#include "forms/PictureArray.h"
#include "forms/PictureButton.h"
#include "forms/PictureCheckBox.h"
#include "forms/Pictures.h"
#include "forms/Twips.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>

using namespace tolvex;
using namespace tolvex::forms;
namespace tt = tolvex::testing;

namespace {

// Checks the layout of the five settings windows. Each Variant row names a form, its caption,
// whether it has the database-kind choice, whether it has the workbook folder box, and its
// expected tab order. The tests loop over variants() to check the fixed frame, icon, single menu
// entry, picture stores, where each control lies, fonts, button pictures and the Tab cycle, and
// that each form is made once and then reused. Where sorts a control by its rectangle mapped into
// the central widget: Inside when fully contained, Hidden when only overlapping or hidden, Outside
// when clear of it, Absent when not found.
struct Variant {
    const char* form;
    const char* caption;
    bool kind;   // B: database kind choice
    bool folder; // E: workbook folder box, own background
    std::vector<QString> tabOrder;
};

// Built once. Only LumoraPos has the kind choice and only Vantor the folder box. LumoraPos's tab
// order includes Option1(1) and txtMDB_PWD because it opens in MDB kind when nothing is stored.
const std::vector<Variant>& variants() {
    static const std::vector<Variant> v = {
        {"frmConfig_Varden", "바르덴 POS연동 설정", false, false, {"txtIP", "txtPWD", "txtID"}},
        {"frmConfig_LumoraPos",
         "루모라POS 연동 설정",
         true,
         false,
         {"txtPath", "txtPWD", "txtID", "txtIP", "Option1(1)", "txtMDB_PWD"}},
        {"frmConfig_Brenvo", "브렌보 연동 설정", false, false, {"txtIP", "txtPWD", "txtID"}},
        {"frmConfig_ZELT", "반토르POS연동 설정", false, false, {"txtIP", "txtPWD", "txtID"}},
        {"frmConfig_Vantor",
         "반토르POS연동 설정",
         false,
         true,
         {"txtPath", "txtIP", "txtPWD", "txtID"}},
    };
    return v;
}

enum class Where { Inside, Outside, Hidden, Absent };

class SettingsLayout : public tt::SettingsTest {
protected:
    // The static_cast assumes every settings window is a QMainWindow, so the client area is its
    // central widget.
    static Where where(QWidget* w, const char* name) {
        auto* control = child<QWidget>(w, name);
        if (!control)
            return Where::Absent;
        if (control->isHidden())
            return Where::Hidden;
        // Position in the client area, also for controls inside the off-window frames.
        QWidget* client = static_cast<QMainWindow*>(w)->centralWidget();
        // mapTo works even for controls inside frames placed beyond the client area's edges.
        const QRect rect(control->mapTo(client, QPoint(0, 0)), control->size());
        if (client->rect().contains(rect))
            return Where::Inside;
        // A partial overlap counts as Hidden, since such a control is cut off and not fully
        // visible.
        return client->rect().intersects(rect) ? Where::Hidden : Where::Outside;
    }
};

TEST_F(SettingsLayout, EveryWindowHasItsFrameCaptionIconAndMenu) {
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.form);
        auto* w = open(v.form);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), v.form);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(v.caption));
        // The size comes from the outer size of 8970 by 6630 twips; equal minimum and maximum
        // sizes mean it cannot be resized.
        EXPECT_EQ(w->size(), clientSizeForOuterTwips(8970, 6630));
        EXPECT_EQ(w->minimumSize(), w->maximumSize());
        EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(w->parentWidget(), nullptr);
        const QPixmap icon = w->windowIcon().pixmap(16, 16);
        ASSERT_FALSE(icon.isNull());
        // A blue letter on a light grey square.
        const QImage image = icon.toImage();
        // The pixel at (2, 2) must be light (lightness above 200), and at least one pixel must
        // have blue above 140 and red below 80.
        EXPECT_GT(image.pixelColor(2, 2).lightness(), 200);
        bool blue = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                blue = blue || (c.blue() > 140 && c.red() < 80);
            }
        EXPECT_TRUE(blue);

        // Exactly one menu bar entry, with no submenu.
        const QList<QAction*> actions = w->menuBar()->actions();
        ASSERT_EQ(actions.size(), 1);
        EXPECT_EQ(actions[0]->objectName(), "mnuConfig");
        EXPECT_EQ(actions[0]->text(), "POS프로그램 선택");
        EXPECT_EQ(actions[0]->menu(), nullptr);

        // Each store holds two pictures, index 0 and 1, under different keys; cmdSave shows key 0
        // at rest and key 1 while pressed.
        for (const char* store : {"imgcmdSave", "imgcmdUpload_ConnTest", "imgcmdExit",
                                  "imgcmdConn_Test", "imgcmdPath"}) {
            auto* pictures = child<PictureArray>(w, store);
            ASSERT_NE(pictures, nullptr) << store;
            EXPECT_TRUE(pictures->has(0) && pictures->has(1)) << store;
            EXPECT_NE(pictures->key(0), pictures->key(1)) << store;
        }
        auto* list = child<PictureArray>(w, "ListImages");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->picture(4).size(), QSize(13, 13));
        EXPECT_EQ(list->picture(5).size(), QSize(13, 13));
    }
}

TEST_F(SettingsLayout, ControlsAreWhereEachVariantHasThem) {
    const char* common[] = {"txtID",         "txtPWD",        "chkID",
                            "chkPWD",        "chkAuto",       "lblID",
                            "lblPWD",        "lblAuto",       "cmdUpload_ConnTest",
                            "cmdTolvexSave", "lblTolvexLink", "cmdExit",
                            "cmdConn_Test",  "cmdSave"};
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.form);
        auto* w = open(v.form);
        for (const char* name : common)
            EXPECT_EQ(where(w, name), Where::Inside) << name;
        // Labels of results start empty: no size to place.
        for (const char* name : {"lblResult", "lblResultTolvex"})
            EXPECT_NE(child<QLabel>(w, name), nullptr) << name;

        // acd is true for Varden, Brenvo and ZELT, which have neither the kind choice nor the
        // folder box.
        const bool acd = !v.kind && !v.folder;
        EXPECT_EQ(where(w, "txtIP"), v.kind ? Where::Outside : Where::Inside);
        EXPECT_EQ(where(w, "txtPath"), acd ? Where::Hidden : Where::Inside);
        // Nothing stored: B opens in the MDB kind, which shows the file button.
        EXPECT_EQ(where(w, "cmdPath"), acd ? Where::Hidden : Where::Inside);
        // The server hint group is in place for acd windows, present but hidden in B, and absent
        // in Vantor.
        for (const char* name : {"Label1(1)", "Label3(1)", "Image1(0)", "Shape3(1)"})
            EXPECT_EQ(where(w, name), acd      ? Where::Inside
                                      : v.kind ? Where::Hidden
                                               : Where::Absent)
                << name;
        for (const char* name : {"Option1(0)", "Option1(1)", "Label1(3)", "lblPath", "Shape3(2)",
                                 "txtMDB_PWD", "lblMDB_PWD", "lblMDB_PWD1", "shaMDB_PWD"})
            EXPECT_EQ(where(w, name), v.kind ? Where::Inside : Where::Absent) << name;
        EXPECT_EQ(child<QLabel>(w, "lblNotice") != nullptr, v.kind);
        // The frames and their labels exist only in B and Vantor, and lie outside the client area
        // there.
        for (const char* name :
             {"Frame1", "Frame2", "Label6", "Label2", "Label4", "Shape4", "Shape1", "Shape2"})
            EXPECT_EQ(where(w, name), acd ? Where::Absent : Where::Outside) << name;
        for (const char* name : {"Label1(0)", "Shape3(0)", "Label3(0)"})
            EXPECT_EQ(where(w, name), v.kind ? Where::Outside : Where::Absent) << name;
        for (const char* name : {"Label1", "Shape3", "Label3"})
            EXPECT_EQ(where(w, name), v.folder ? Where::Outside : Where::Absent) << name;
        if (!acd) {
            EXPECT_EQ(child<QGroupBox>(w, "Frame1")->title(), "데이터베이스 연결설정(포스)");
            EXPECT_EQ(child<QGroupBox>(w, "Frame2")->title(), "Tolvex 업로드서버 연결정보");
        }
    }
}

TEST_F(SettingsLayout, DesignTextsFontsAndPictures) {
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.form);
        auto* w = open(v.form);
        for (const char* name : {"txtID", "txtPWD", "txtIP", "txtPath"}) {
            auto* box = child<QLineEdit>(w, name);
            EXPECT_EQ(box->font().family(), "돋움") << name;
            EXPECT_DOUBLE_EQ(box->font().pointSizeF(), 9.75) << name;
        }
        EXPECT_EQ(child<QLineEdit>(w, "txtID")->maxLength(), 15);
        EXPECT_EQ(child<QLineEdit>(w, "txtPWD")->maxLength(), 15);
        EXPECT_EQ(child<QLineEdit>(w, "txtPWD")->echoMode(), QLineEdit::Password);

        const std::pair<const char*, QSize> buttons[] = {
            {"cmdTolvexSave", {85, 34}},       {"cmdSave", {85, 34}},
            {"cmdUpload_ConnTest", {227, 25}}, {"cmdExit", {108, 39}},
            {"cmdConn_Test", {95, 25}},        {"cmdPath", {84, 25}}};
        for (const auto& [name, size] : buttons) {
            auto* button = child<PictureButton>(w, name);
            EXPECT_EQ(button->size(), size) << name;
            EXPECT_EQ(button->picture().size(), size) << name;
        }
        auto* save = child<PictureButton>(w, "cmdSave");
        auto* store = child<PictureArray>(w, "imgcmdSave");
        EXPECT_EQ(save->pictureKey(), store->key(0));
        // Releasing at (60, 60), below the 85 by 34 button, cancels the press and brings back the
        // resting picture.
        QTest::mousePress(save, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(save->pictureKey(), store->key(1));
        QTest::mouseRelease(save, Qt::LeftButton, {}, QPoint(60, 60)); // released outside
        EXPECT_EQ(save->pictureKey(), store->key(0));

        if (!v.kind && !v.folder) {
            EXPECT_EQ(text(w, "Label1(1)"), "DB서버 IP");
            EXPECT_EQ(text(w, "Label3(1)"),
                      "이컴퓨터가 DB서버일경우 (local) 이나 127.0.0.1로 설정해야 합니다.");
            EXPECT_DOUBLE_EQ(child<QLabel>(w, "Label3(1)")->font().pointSizeF(), 9);
            EXPECT_EQ(child<QWidget>(w, "Image1(0)")->size(), QSize(21, 22));
        }
        if (v.kind) {
            EXPECT_EQ(text(w, "Label1(3)"), "DB종류");
            EXPECT_EQ(child<QRadioButton>(w, "Option1(0)")->text(), "MSSQL");
            EXPECT_EQ(child<QRadioButton>(w, "Option1(1)")->text(), "MDB");
            EXPECT_EQ(text(w, "lblMDB_PWD"), "MDB파일암호");
            EXPECT_EQ(text(w, "lblMDB_PWD1"), "기본암호(4827)");
            EXPECT_EQ(child<QLineEdit>(w, "txtMDB_PWD")->echoMode(), QLineEdit::Password);
        }
    }
}

// The sentence under the panels carries the web host; the link lies over it.
TEST_F(SettingsLayout, TheSignUpLinkLiesOverTheWebHost) {
    auto* w = open("frmConfig_Brenvo");
    auto* link = child<QWidget>(w, "lblTolvexLink");
    auto* sentence = child<QWidget>(w, "signUpSentence");
    ASSERT_NE(sentence, nullptr);
    const QFontMetrics metrics(sentence->font());
    // The link is exactly as wide as the web host text and lies within the sentence.
    EXPECT_EQ(link->width(), metrics.horizontalAdvance(tt::kWebHost));
    EXPECT_TRUE(sentence->geometry().contains(link->geometry()));
    // Centred under the panels.
    const int full = metrics.horizontalAdvance(
        QStringLiteral("Tolvex(%1)에 가입하셔야 업로드서버를 이용할 수 있습니다.")
            .arg(tt::kWebHost));
    // The text before the link is "Tolvex(", so the link's x minus that width is where the
    // sentence starts. Centred in 591 pixels, a sentence 391 pixels wide starts at 100; a 1 pixel
    // difference is allowed.
    EXPECT_NEAR(link->x() - metrics.horizontalAdvance("Tolvex("), (591 - full) / 2, 1);
}

TEST_F(SettingsLayout, TabOrderPerVariantStartsAtItsFirstBox) {
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.form);
        openShown(v.form);
        // Focus starts on the first box. After Tab has been pressed once per entry, focus must be
        // back on the first box.
        std::vector<QString> seen{focusName()};
        for (std::size_t i = 0; i < v.tabOrder.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(focusName());
        }
        std::vector<QString> expected = v.tabOrder;
        expected.push_back(v.tabOrder.front()); // round again
        EXPECT_EQ(seen, expected);
        unload(v.form);
    }
}

TEST_F(SettingsLayout, ProductBsTabOrderFollowsTheSelectedKind) {
    // In SQL Server kind the hidden MDB password box drops out of the cycle, and Option1(0), the
    // checked button, takes the place of Option1(1).
    folder.writeFile("Tolvex.INI", "[LUMORAPOS]\r\nDB_KIND=True\r\n");
    openShown("frmConfig_LumoraPos");
    std::vector<QString> seen{focusName()};
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen.push_back(focusName());
    }
    EXPECT_EQ(seen, (std::vector<QString>{"txtPath", "txtPWD", "txtID", "txtIP", "Option1(0)",
                                          "txtPath"}));
}

TEST_F(SettingsLayout, OneWindowPerProductMadeOnFirstUse) {
    for (const Variant& v : variants()) {
        // Nothing is unloaded in this loop, so each form is loaded the first time it is shown. A
        // second showForm must return true and open() must give back the same window, which is not
        // modal.
        EXPECT_FALSE(FormRegistry::instance().isLoaded(v.form));
        QWidget* w = openShown(v.form);
        EXPECT_TRUE(showForm(v.form));
        EXPECT_EQ(open(v.form), w);
        EXPECT_FALSE(w->isModal());
    }
}

} // namespace
