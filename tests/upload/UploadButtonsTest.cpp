/*
 * Checks the upload window's buttons that do not upload. Each page button signs in again through
 * the SOAP double and hands an address carrying the fresh certification code to a recording
 * browser. The settings and help buttons show one top-level window each, and every picture button
 * swaps its picture while pressed. Setup writes a site INI naming the double and a web host,
 * connects the SOAP client and seeds a sign-in. Teardown unloads every form and resets the client
 * and the sign-in, so no window or code carries over to the next test.
 */
#include "RecordingBrowser.h"
#include "SoapServiceDouble.h"
#include "TempProgramFolder.h"
#include "core/SignInState.h"
#include "core/basEnvironment.h"
#include "core/enCryption.h"
#include "forms/FormRegistry.h"
#include "forms/PictureArray.h"
#include "forms/PictureButton.h"
#include "forms/Pictures.h"
#include "forms/ProductWindows.h"
#include "forms/Twips.h"
#include "service/SoapClient.h"
#include "service/modMerrowSoap.h"
#include "settings/SettingsForms.h"
#include "upload/UploadForms.h"
#include "upload/UploadWindow.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace tolvex;
using namespace tolvex::forms;
using tolvex::upload::uploadLayout;
using tolvex::upload::UploadWindow;
namespace tt = tolvex::testing;

namespace {

constexpr const char* kWebHost = "web.example.test:8080";

// All five upload windows; the loops run every check against each of them.
const char* const kUploadWindows[] = {"frmTolvex_Upload_Varden", "frmTolvex_Upload_LumoraPos",
                                      "frmTolvex_Upload_Brenvo", "frmTolvex_Upload_ZELT",
                                      "frmTolvex_Upload"};

struct PageButton {
    const char* button;
    const char* page;
};
// Maps each page button to the page code it must put in the address.
const PageButton kPageButtons[] = {{"cmdTolvex_Payment", "H0101"},
                                   {"cmdTolvex_SendMessage", "B0101"},
                                   {"cmdTolvexAddressList", "D0101"}};

std::string pageAddress(const std::string& code, const std::string& page) {
    return std::string("http://") + kWebHost + "/WebVexConnect.aspx?strCertiCode=" + code +
           "&strPage=" + page;
}

// findChild returns nullptr when no child of that name exists, and the checks rely on that.
template <typename T> T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromUtf8(name));
}

// Top-level windows of that name that are still alive.
int windowsNamed(const QString& name) {
    // Windows that are closed but not yet deleted are still counted, so callers settle first.
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            ++count;
    return count;
}

// A zero wait processes pending events, and the deferred-delete pass then removes closed windows
// from the top-level list.
void settle() {
    QTest::qWait(0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class UploadButtons : public ::testing::Test {
protected:
    // Registers the upload forms once, so showForm can create them by name.
    static void SetUpTestSuite() { upload::registerUploadForms(); }

    void SetUp() override {
        folder.writeFile("TolvexSite.ini", "[SERVICE]\r\nSOAP_HOST=" + service.hostSetting() +
                                               "\r\nWEB_HOST=" + kWebHost + "\r\n");
        // The test stops if the client cannot connect to the double.
        ASSERT_TRUE(Soap_Connect());
        service.clear();
        // The sign-in state is reset and then given the id and password that answerSignIn uses as
        // its key.
        signInState() = {};
        signInState().LoginId = "shop01";
        signInState().LoginPassword = "pw 1";
    }
    void TearDown() override {
        FormRegistry::instance().unloadAll();
        settle();
        soapClient().reset();
        signInState() = {};
    }

    // The window is activated and awaited, so the synthetic clicks that follow reach it.
    QWidget* openShown(const char* name) {
        EXPECT_TRUE(showForm(QString::fromUtf8(name)));
        QWidget* w = form(QString::fromUtf8(name));
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
    void answerSignIn(const std::string& answer) {
        // Answers are keyed by the id and password pair; an answer of the form R1001|code is the
        // successful one.
        service.script([&](tt::SoapScript& s) { s.signInAnswers[{"shop01", "pw 1"}] = answer; });
    }
    std::vector<tt::RecordedCall> signIns() const {
        return service.calls("QarinSoap_CertifyMInfo");
    }

    tt::TempProgramFolder folder;
    tt::SoapServiceDouble service;
    ScopedRecordingBrowser browser;
};

// The counter gives each sign-in a unique code, and it also equals the number of addresses and
// sign-in calls expected so far.
TEST_F(UploadButtons, PageButtonsSignInAgainAndOpenTheirPageWithThatCode) {
    int click = 0;
    for (const char* name : kUploadWindows) {
        QWidget* w = openShown(name);
        for (const PageButton& b : kPageButtons) {
            // A new code for every sign-in: the page must carry this click's own.
            const std::string code = "CERT" + std::to_string(++click);
            answerSignIn("R1001|" + code);
            QTest::mouseClick(child<PictureButton>(w, b.button), Qt::LeftButton);
            ASSERT_EQ(browser->opened.size(), static_cast<std::size_t>(click))
                << name << " " << b.button;
            EXPECT_EQ(browser->opened.back(), pageAddress(code, b.page)) << name << " " << b.button;
            const auto calls = signIns();
            ASSERT_EQ(calls.size(), static_cast<std::size_t>(click));
            EXPECT_EQ(calls.back().argument("strUserID"), "shop01");
            EXPECT_EQ(calls.back().argument("strUserPW"), "pw 1");
            EXPECT_EQ(signInState().CertCode, code);
        }
    }
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

TEST_F(UploadButtons, WebHostWithItsOwnSchemeIsUsedAsWritten) {
    folder.writeFile("TolvexSite.ini", "[SERVICE]\r\nSOAP_HOST=" + service.hostSetting() +
                                           "\r\nWEB_HOST=https://secure.example.test\r\n");
    answerSignIn("R1001|C1");
    QTest::mouseClick(child<PictureButton>(openShown("frmTolvex_Upload"), "cmdTolvex_Payment"),
                      Qt::LeftButton);
    EXPECT_EQ(
        browser->opened,
        std::vector<std::string>(
            {"https://secure.example.test/WebVexConnect.aspx?strCertiCode=C1&strPage=H0101"}));
}

TEST_F(UploadButtons, RefusedOrUnreachableSignInOpensNothingAndShowsNothing) {
    struct Case {
        const char* answer; // nullptr: the service is gone
        const char* idAfter;
    };
    // R9999 and an unreachable service clear the login id, while R1004 keeps it. Every case clears
    // the OLD code and opens nothing.
    const Case cases[] = {{"R9999", ""}, {"R1004", "shop01"}, {nullptr, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "unreachable");
        signInState().LoginId = "shop01";
        signInState().LoginPassword = "pw 1";
        signInState().CertCode = "OLD";
        QWidget* w = openShown("frmTolvex_Upload_Brenvo");
        if (c.answer)
            answerSignIn(c.answer);
        else
            service.stop();
        for (const PageButton& b : kPageButtons)
            QTest::mouseClick(child<PictureButton>(w, b.button), Qt::LeftButton);
        EXPECT_TRUE(browser->opened.empty());
        EXPECT_TRUE(folder.dialogs().messages.empty());
        EXPECT_EQ(signInState().CertCode, "");
        EXPECT_EQ(signInState().LoginId, c.idAfter);
    }
}

TEST_F(UploadButtons, CodeWithShellSyntaxReachesTheOpenerAsDeliveredInOneAddress) {
    // The shell characters must arrive unchanged inside a single address.
    const std::string code = "a b'c\"d;touch /tmp/x $(id)`id`|&";
    answerSignIn("R1001|" + code);
    QTest::mouseClick(
        child<PictureButton>(openShown("frmTolvex_Upload_ZELT"), "cmdTolvexAddressList"),
        Qt::LeftButton);
    EXPECT_EQ(browser->opened, std::vector<std::string>({pageAddress(code, "D0101")}));
}

TEST_F(UploadButtons, AnyMouseButtonSwapsThePicturesAndOnlyALeftClickActs) {
    struct Swap {
        const char* button;
        const char* pictures;
    };
    const Swap swaps[] = {{"cmdConfig", "imgcmdConfig"},
                          {"cmdTolvexAddressList", "imgcmdTolvexAddressList"},
                          {"cmdTolvex_Payment", "imgcmdTolvex_Payment"},
                          {"cmdTolvex_SendMessage", "imgcmdTolvex_SendMessage"},
                          {"cmdUpload", "imgUpload"},
                          {"cmdDetail", "imgDetail"}};
    answerSignIn("R1001|C1");
    for (const char* name : kUploadWindows) {
        QWidget* w = openShown(name);
        // Only layouts that have the workbook hint create cmdDetail and its pictures.
        const bool hasHelp =
            uploadLayout(qobject_cast<UploadWindow*>(w)->product()).hasWorkbookHint;
        for (const Swap& s : swaps) {
            SCOPED_TRACE(std::string(name) + " " + s.button);
            auto* pictures = child<PictureArray>(w, s.pictures);
            if (std::string(s.button) == "cmdDetail" && !hasHelp) {
                EXPECT_EQ(pictures, nullptr);
                continue;
            }
            auto* button = child<PictureButton>(w, s.button);
            ASSERT_NE(button, nullptr);
            ASSERT_NE(pictures, nullptr);
            EXPECT_EQ(button->pictureKey(), pictures->key(0));
            // Right and middle presses show picture 1, and release brings back picture 0. Because
            // no left click is made, no action runs.
            for (Qt::MouseButton mouse : {Qt::RightButton, Qt::MiddleButton}) {
                QTest::mousePress(button, mouse);
                EXPECT_EQ(button->pictureKey(), pictures->key(1));
                QTest::mouseRelease(button, mouse);
                EXPECT_EQ(button->pictureKey(), pictures->key(0));
            }
        }
    }
    settle();
    EXPECT_TRUE(browser->opened.empty());
    EXPECT_TRUE(signIns().empty());
    EXPECT_TRUE(folder.dialogs().messages.empty()); // no upload ran
    EXPECT_EQ(windowsNamed("frmDescription"), 0);
}

TEST_F(UploadButtons, SettingsButtonShowsTheProductsOneSettingsWindow) {
    settings::registerSettingsForms();
    // Stores the encrypted id and password under SYSTEM, which the settings window's loading
    // sign-in test uses.
    enCryption crypt;
    User_Password("SYSTEM", "WINID", crypt.CodeEncryption("shop01"), "W");
    User_Password("SYSTEM", "WINCLASS", crypt.CodeEncryption("pw 1"), "W");
    answerSignIn("R1001|C1");
    std::size_t tests = 0;
    for (const ProductWindows& pos : productWindows()) {
        const QString settings = QString::fromUtf8(pos.settingsWindow);
        SCOPED_TRACE(settings.toStdString());
        QWidget* w = openShown(pos.uploadWindow);
        auto* button = child<PictureButton>(w, "cmdConfig");
        QTest::mouseClick(button, Qt::LeftButton);
        QWidget* shown = FormRegistry::instance().existing(settings);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->parentWidget(), nullptr);
        EXPECT_TRUE(w->isVisible());
        // Each load of the settings window makes one sign-in call, so tests counts the loads.
        EXPECT_EQ(signIns().size(), ++tests); // the loading's sign-in test
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(FormRegistry::instance().existing(settings), shown);
        EXPECT_EQ(windowsNamed(settings), 1);
        EXPECT_EQ(signIns().size(), tests); // brought to the front, not loaded again
        shown->close();
        settle();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(signIns().size(), ++tests); // loaded again after closing
        EXPECT_EQ(windowsNamed(settings), 1);
        FormRegistry::instance().unloadAll();
        settle();
    }
    EXPECT_TRUE(browser->opened.empty());
}

// Both upload windows share one help window, and after it is closed and settled the next click
// creates a new one.
TEST_F(UploadButtons, HelpButtonShowsTheOneHelpPictureWindow) {
    QWidget* brenvo = openShown("frmTolvex_Upload_Brenvo");
    QWidget* vantor = openShown("frmTolvex_Upload");
    QTest::mouseClick(child<PictureButton>(vantor, "cmdDetail"), Qt::LeftButton);
    QWidget* help = FormRegistry::instance().existing("frmDescription");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->parentWidget(), nullptr);
    QTest::mouseClick(child<PictureButton>(vantor, "cmdDetail"), Qt::LeftButton);
    QTest::mouseClick(child<PictureButton>(brenvo, "cmdDetail"), Qt::LeftButton);
    settle();
    EXPECT_EQ(windowsNamed("frmDescription"), 1);
    EXPECT_EQ(FormRegistry::instance().existing("frmDescription"), help);

    help->close();
    settle();
    EXPECT_EQ(windowsNamed("frmDescription"), 0);
    QTest::mouseClick(child<PictureButton>(brenvo, "cmdDetail"), Qt::LeftButton);
    settle();
    EXPECT_EQ(windowsNamed("frmDescription"), 1);
    EXPECT_TRUE(FormRegistry::instance().existing("frmDescription")->isVisible());
    EXPECT_TRUE(signIns().empty());
    EXPECT_TRUE(browser->opened.empty());
}

TEST_F(UploadButtons, HelpPictureWindowLooksAsDesigned) {
    ASSERT_TRUE(showForm("frmDescription"));
    QWidget* help = form("frmDescription");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    EXPECT_EQ(help->windowTitle(), QString("엑셀다른이름으로 저장하기"));
    EXPECT_FALSE(help->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(help->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(help->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // The window size comes from 13395 by 10440 twips converted to pixels.
    EXPECT_EQ(help->size(), twipsRect(0, 0, 13395, 10440).size());
    EXPECT_TRUE(help->findChildren<QWidget*>().isEmpty()); // no controls

    const QRect screen = help->screen()->availableGeometry();
    const QRect frame = help->frameGeometry();
    // Centred up to the window frame, which the platform may add after the move.
    const int slack = std::max(frame.width() - help->width(), 1);
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), slack);
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), slack);

    // The picture fills the window from its top-left corner.
    const QImage shown = help->grab().toImage();
    const QImage drawn = picture("excel_save_as_help").toImage();
    ASSERT_EQ(drawn.size(), QSize(893, 694));
    // Four pixels are sampled: both corners, one inside and one at the centre. They must match the
    // picture, which is drawn unscaled from the top-left.
    for (const QPoint p : {QPoint(0, 0), QPoint(74, 43), QPoint(446, 350), QPoint(892, 693)})
        EXPECT_EQ(shown.pixelColor(p), drawn.pixelColor(p)) << p.x() << "," << p.y();
}

} // namespace
