#include "signin/MainForm.h"
#include "TempProgramFolder.h"
#include "core/basEnvironment.h"
#include "forms/FormRegistry.h"
#include "forms/PictureArray.h"
#include "forms/PictureButton.h"
#include "signin/SignInForms.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace tolvex;
using tolvex::forms::FormRegistry;
using tolvex::forms::PictureArray;
using tolvex::forms::PictureButton;
using tolvex::signin::MainForm;

namespace {

const char* const kUploadWindows[] = {"frmTolvex_Upload", "frmTolvex_Upload_Varden",
                                      "frmTolvex_Upload_LumoraPos", "frmTolvex_Upload_Brenvo",
                                      "frmTolvex_Upload_ZELT"};

// Stands in for an upload window: records PROGRAM_ID as it was when the window was shown.
class UploadStandIn : public QWidget {
public:
    // Filled in showEvent, not at construction, so it holds the value on disk at the moment the
    // window appeared and lets a test tell whether the window was shown before or after the choice
    // was written.
    std::string programIdWhenShown;

protected:
    void showEvent(QShowEvent*) override {
        programIdWhenShown = IniFile_WR("POS", "PROGRAM_ID", "", "R");
    }
};

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        signin::registerSignInForms();
        for (const char* name : kUploadWindows)
            FormRegistry::instance().registerForm(name, [] { return new UploadStandIn; });
        // Every test starts with PROGRAM_ID 2, which the tile 4 test expects to find unchanged.
        folder.writeFile("Tolvex.INI", "[POS]\r\nPROGRAM_ID=2\r\n");
    }
    void TearDown() override {
        FormRegistry::instance().unloadAll();
        // Flushes deleteLater requests so windows closed or unloaded during the test are destroyed
        // before the next test's SetUp.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Uses EXPECT rather than ASSERT, so a failed show still returns, possibly with a null
    // pointer; qobject_cast also yields null if the registered "MainForm" is another type.
    MainForm* open() {
        EXPECT_TRUE(forms::showForm("MainForm"));
        auto* chooser = qobject_cast<MainForm*>(FormRegistry::instance().existing("MainForm"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(chooser));
        return chooser;
    }
    // Null when no tile carries that number.
    PictureButton* tile(MainForm* chooser, int number) {
        return chooser->findChild<PictureButton*>(QString("imgPos(%1)").arg(number));
    }

    tolvex::testing::TempProgramFolder folder;
};

TEST_F(MainFormTest, TitleCarriesTheVersionWithoutLeadingZeros) {
    EXPECT_EQ(MainForm::titleFor(1, 0, 18), QString("Tolvex Ferrix for Pos Data ver 1.0.18"));
    EXPECT_EQ(MainForm::titleFor(2, 10, 0), QString("Tolvex Ferrix for Pos Data ver 2.10.0"));
    MainForm* chooser = open();
    EXPECT_TRUE(chooser->windowTitle().startsWith("Tolvex Ferrix for Pos Data ver "));
}

TEST_F(MainFormTest, PlacedTopLeftWithSixTiles) {
    MainForm* chooser = open();
    // The frame's top-left must match the top-left of the screen's available area, not of the
    // whole screen.
    EXPECT_EQ(chooser->size(), QSize(733, 403));
    EXPECT_EQ(chooser->frameGeometry().topLeft(), chooser->screen()->availableGeometry().topLeft());
    EXPECT_FALSE(chooser->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // Two rows of three 166x130 tiles: columns at x 64, 281 and 498 (217 apart), rows at y 78 and
    // 222 (144 apart).
    const QRect expected[] = {{64, 78, 166, 130},  {281, 78, 166, 130},  {498, 78, 166, 130},
                              {64, 222, 166, 130}, {281, 222, 166, 130}, {498, 222, 166, 130}};
    // The "imgPos1" array holds each tile's normal picture under the tile's number.
    auto* normal = chooser->findChild<PictureArray*>("imgPos1");
    for (int i = 1; i <= 6; ++i) {
        ASSERT_NE(tile(chooser, i), nullptr);
        EXPECT_EQ(tile(chooser, i)->geometry(), expected[i - 1]);
        EXPECT_EQ(tile(chooser, i)->pictureKey(), normal->key(i));
    }
}

TEST_F(MainFormTest, PressedTileShowsItsPressedPictureUntilReleased) {
    MainForm* chooser = open();
    auto* normal = chooser->findChild<PictureArray*>("imgPos1");
    auto* pressed = chooser->findChild<PictureArray*>("imgPos2");
    // The right button is used here, and the window must still be open afterwards, so the picture
    // change on press and release is checked without a product being chosen.
    for (int i : {3, 4}) {
        QTest::mousePress(tile(chooser, i), Qt::RightButton);
        EXPECT_EQ(tile(chooser, i)->pictureKey(), pressed->key(i));
        EXPECT_NE(pressed->key(i), normal->key(i));
        QTest::mouseRelease(tile(chooser, i), Qt::RightButton);
        EXPECT_EQ(tile(chooser, i)->pictureKey(), normal->key(i));
    }
    EXPECT_TRUE(chooser->isVisible());
}

TEST_F(MainFormTest, ProductTilesOpenTheirWindowStoreTheNumberAndClose) {
    const std::pair<int, const char*> cases[] = {{1, "frmTolvex_Upload"},
                                                 {2, "frmTolvex_Upload_Varden"},
                                                 {3, "frmTolvex_Upload_LumoraPos"},
                                                 {5, "frmTolvex_Upload_Brenvo"},
                                                 {6, "frmTolvex_Upload_ZELT"}};
    for (const auto& [number, window] : cases) {
        // Resets the stored number to 4 each round; 4 is no case here, so a window reporting "4"
        // proves it was shown before the tile's own number was written.
        folder.writeFile("Tolvex.INI", "[POS]\r\nPROGRAM_ID=4\r\n");
        // A QPointer, because choosing a product closes the chooser and it is then deleted.
        QPointer<MainForm> chooser = open();
        QTest::mouseClick(tile(chooser, number), Qt::LeftButton);
        auto* upload = dynamic_cast<UploadStandIn*>(FormRegistry::instance().existing(window));
        ASSERT_NE(upload, nullptr) << window;
        EXPECT_TRUE(upload->isVisible());
        EXPECT_EQ(upload->programIdWhenShown, "4"); // shown before the choice was stored
        EXPECT_EQ(IniFile_WR("POS", "PROGRAM_ID", "", "R"), std::to_string(number));
        // The chooser is taken out of the registry at once, even before its deletion has run.
        EXPECT_FALSE(FormRegistry::instance().isLoaded("MainForm"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return chooser.isNull(); }));
        // Unloads the opened upload window so the next round starts with nothing loaded.
        FormRegistry::instance().unloadAll();
    }
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

// Tile 4 shows one notice and changes nothing else: the stored number keeps the 2 from SetUp and
// no upload window is loaded.
TEST_F(MainFormTest, TileFourOnlyShowsTheNotice) {
    MainForm* chooser = open();
    QTest::mouseClick(tile(chooser, 4), Qt::LeftButton);
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    const auto& notice = folder.dialogs().messages[0];
    EXPECT_EQ(notice.text, "자동변환 준비중입니다.");
    EXPECT_EQ(notice.icon, MsgIcon::None);
    EXPECT_EQ(notice.buttons, MsgButtons::Ok);
    EXPECT_EQ(notice.title, "Tolvex_Upload");
    EXPECT_EQ(IniFile_WR("POS", "PROGRAM_ID", "", "R"), "2");
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(FormRegistry::instance().existing("MainForm"), chooser);
    for (const char* name : kUploadWindows)
        EXPECT_FALSE(FormRegistry::instance().isLoaded(name));
}

// After the first window is deleted, showForm must build a new one instead of handing back the
// dead pointer.
TEST_F(MainFormTest, ReopenedAfterClosingLoadsAgain) {
    QPointer<MainForm> first = open();
    first->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    MainForm* second = open();
    EXPECT_TRUE(second->isVisible());
}

} // namespace
