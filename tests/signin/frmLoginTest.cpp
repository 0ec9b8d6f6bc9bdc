/*
 * Checks the sign-in window frmLogin against a SOAP service double, a browser recorder and a
 * temporary program folder whose registry file holds the remembered account. SetUp points
 * SOAP_HOST at the double and WEB_HOST at kWebHost, empties the shared sign-in state and connects
 * before each test. Each test builds its own window with open(), reaches its children by object
 * name, and reads the OK button's look as the index of its picture in the "ListImages" array,
 * where 1 to 3 are OK pictures and 4 is a box's checked picture. Remembered values are written and
 * read through User_Password, with WINID and WINCLASS passed through enCryption. The window is
 * held in a QPointer because a successful sign-in may delete it.
 */
#include "signin/frmLogin.h"
#include "RecordingBrowser.h"
#include "SoapServiceDouble.h"
#include "TempProgramFolder.h"
#include "core/SignInState.h"
#include "core/basEnvironment.h"
#include "core/enCryption.h"
#include "forms/ClickLabel.h"
#include "forms/KeyFocus.h"
#include "forms/PictureArray.h"
#include "forms/PictureButton.h"
#include "forms/PictureCheckBox.h"
#include "service/SoapClient.h"
#include "service/modMerrowSoap.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

using namespace tolvex;
using tolvex::forms::ClickLabel;
using tolvex::forms::PictureArray;
using tolvex::forms::PictureButton;
using tolvex::forms::PictureCheckBox;
using tolvex::signin::frmLogin;

namespace {

constexpr const char* kWebHost = "members.example.test";

class FrmLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.writeFile("TolvexSite.ini", "[SERVICE]\r\nSOAP_HOST=" + service.hostSetting() +
                                               "\r\nWEB_HOST=" + kWebHost + "\r\n");
        // signInState is shared by the whole program, so LoginOk and CertCode from an earlier test
        // would otherwise leak into this one.
        signInState() = {};
        ASSERT_TRUE(Soap_Connect());
        // Clears the double after connecting, so the calls and answers the tests check begin from
        // the connected state.
        service.clear();
    }
    void TearDown() override {
        // The pointer is null when the form already deleted itself, for example after signing in.
        if (window)
            delete window.data();
        // Drops the connection SetUp made, so the next test connects to its own service double.
        soapClient().reset();
        signInState() = {};
    }

    // Removes the file behind the LocalMachine key, so every remembered value reads as if never
    // written.
    void clearAccount() {
        std::filesystem::remove(
            folder.registry().fileFor(RegRoot::LocalMachine, "SOFTWARE\\QARIN\\Tolvex"));
    }
    // Writes values as the form stores them: WINID and WINCLASS encoded with CodeEncryption, every
    // other key as plain text.
    void storeAccount(const std::map<std::string, std::string>& values) {
        enCryption crypt;
        for (const auto& [key, value] : values) {
            const bool encoded = key == "WINID" || key == "WINCLASS";
            User_Password("SYSTEM", key, encoded ? crypt.CodeEncryption(value) : value, "W");
        }
    }
    std::string stored(const std::string& key) { return User_Password("SYSTEM", key, "", "R"); }
    // Reads a value written encoded, such as WINID or WINCLASS, back in clear.
    std::string storedDecoded(const std::string& key) {
        enCryption crypt;
        return crypt.CodeDecryption(stored(key));
    }

    // The window is made active and the test waits for it, because the focus checks only hold once
    // the window has keyboard focus; a failed ASSERT here leaves only this helper, not the test.
    void open() {
        window = new frmLogin;
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // A missing child is reported under its name, but the helper still returns null.
    template <typename T> T* find(const char* name) {
        T* child = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QLineEdit* box(const char* name) { return find<QLineEdit>(name); }
    PictureCheckBox* check(const char* name) { return find<PictureCheckBox>(name); }
    QString focusName() const {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
    }
    // Which element of ListImages OK shows, 0 when none.
    int okPicture() {
        // Scans keys 1 to 3 only, so any other picture, such as the checked-box picture at 4,
        // counts as 0.
        auto* list = find<PictureArray>("ListImages");
        auto* ok = find<PictureButton>("OK");
        for (int i = 1; i <= 3; ++i)
            if (ok->pictureKey() == list->key(i))
                return i;
        return 0;
    }
    bool showsChecked(const char* name) {
        // Key 4 of ListImages is the picture a box shows while checked.
        return check(name)->pictureKey() == find<PictureArray>("ListImages")->key(4);
    }
    // The box takes the focus before typing, so its focus-in handling runs and key presses pass
    // through its length limit as a user's would.
    void typeInto(const char* name, const QString& text) {
        QLineEdit* b = box(name);
        b->setFocus();
        QTest::keyClicks(b, text);
    }
    std::vector<tolvex::testing::RecordedCall> signIns() const {
        // Only calls to the sign-in method are counted; other service traffic is left out.
        return service.calls("QarinSoap_CertifyMInfo");
    }
    // Scripts the answer "R1001|CERT-77" for this exact ID and password pair;
    // StoresTheAccountByTheBoxes later expects CERT-77 as the certificate code.
    void acceptAccount(const std::string& id, const std::string& password) {
        service.script([&](tolvex::testing::SoapScript& s) {
            s.signInAnswers[{id, password}] = "R1001|CERT-77";
        });
    }

    tolvex::testing::TempProgramFolder folder;
    tolvex::testing::SoapServiceDouble service;
    ScopedRecordingBrowser browser;
    QPointer<frmLogin> window;
};

TEST_F(FrmLoginTest, WindowLooksAsDesigned) {
    open();
    EXPECT_EQ(window->windowTitle(), QString("Tolvex Ferrix 회원인증"));
    EXPECT_EQ(window->size(), QSize(398, 224));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(box("txtID")->geometry(), QRect(124, 50, 159, 13));
    EXPECT_EQ(box("txtPWD")->geometry(), QRect(124, 72, 159, 13));
    EXPECT_EQ(find<PictureButton>("OK")->geometry(), QRect(294, 46, 53, 44));
    EXPECT_EQ(check("chkAuto")->geometry(), QRect(120, 25, 13, 13));
    EXPECT_EQ(box("txtID")->maxLength(), 15);
    EXPECT_EQ(box("txtPWD")->maxLength(), 15);
    EXPECT_EQ(box("txtPWD")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box("txtPWD")->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                box("txtPWD")),
              '*');
    // The design picture is index 1, the active OK picture.
    EXPECT_EQ(okPicture(), 1); // design picture: the active one
}

TEST_F(FrmLoginTest, RestoresTheStoredAccount) {
    struct Case {
        std::map<std::string, std::string> stored;
        QString id, password;
        QString autoTag, idTag, passwordTag;
    };
    // Each case lists what is stored, then the ID, password and the tags of chkAuto, chkID and
    // chkPWD the window should show. When WINAUTO reads as on, with or without spaces around the
    // 1, all three tags are on and both values return whatever WINIDSAV and WINCLASSSAV say;
    // otherwise each value returns only if its own remember flag is "1", and a missing WINAUTO
    // counts as off.
    const Case cases[] = {
        // first start: nothing stored
        {{}, "", "", "0", "0", "0"},
        // after a failed automatic sign-in: whatever the remember values say
        {{{"WINAUTO", "1"},
          {"WINID", "shop01"},
          {"WINCLASS", "pw1"},
          {"WINIDSAV", "0"},
          {"WINCLASSSAV", "0"}},
         "shop01",
         "pw1",
         "1",
         "1",
         "1"},
        {{{"WINAUTO", " 1 "}, {"WINID", "shop01"}, {"WINCLASS", "pw1"}},
         "shop01",
         "pw1",
         "1",
         "1",
         "1"},
        {{{"WINAUTO", "0"},
          {"WINID", "shop01"},
          {"WINCLASS", "pw1"},
          {"WINIDSAV", "1"},
          {"WINCLASSSAV", "1"}},
         "shop01",
         "pw1",
         "0",
         "1",
         "1"},
        {{{"WINAUTO", "0"},
          {"WINID", "shop01"},
          {"WINCLASS", "pw1"},
          {"WINIDSAV", "1"},
          {"WINCLASSSAV", "0"}},
         "shop01",
         "",
         "0",
         "1",
         "0"},
        {{{"WINID", "shop01"}, {"WINCLASS", "pw1"}, {"WINIDSAV", "0"}, {"WINCLASSSAV", "1"}},
         "",
         "pw1",
         "0",
         "0",
         "1"},
    };
    for (const Case& c : cases) {
        // Each round starts from an empty store, so values from the previous case cannot show
        // through.
        clearAccount();
        storeAccount(c.stored);
        open();
        EXPECT_EQ(box("txtID")->text(), c.id);
        EXPECT_EQ(box("txtPWD")->text(), c.password);
        EXPECT_EQ(check("chkAuto")->tag(), c.autoTag);
        EXPECT_EQ(check("chkID")->tag(), c.idTag);
        EXPECT_EQ(check("chkPWD")->tag(), c.passwordTag);
        for (const char* name : {"chkAuto", "chkID", "chkPWD"})
            EXPECT_EQ(showsChecked(name), check(name)->tag() == "1") << name;
        // The password hint box is visible exactly when no password was restored.
        EXPECT_EQ(box("txtPWD1")->isVisible(), c.password.isEmpty());
        EXPECT_EQ(focusName(), QString("txtID"));
        EXPECT_FALSE(box("txtID1")->isVisible()); // the focused box hides its hint
        // Deleted every round so the next window is built again from the newly stored values.
        delete window.data();
    }
}

TEST_F(FrmLoginTest, BlankBoxesTakeTheFocusWithoutAnyCall) {
    struct Case {
        QString id, password;
        QString focus;
    };
    // Text of only spaces counts as blank, and the ID is checked first: a blank ID takes the focus
    // even when the password is blank too.
    const Case cases[] = {{"", "", "txtID"},
                          {"   ", "pw", "txtID"},
                          {"shop01", "", "txtPWD"},
                          {"shop01", "  ", "txtPWD"}};
    open();
    for (const Case& c : cases) {
        box("txtID")->setText(c.id);
        box("txtPWD")->setText(c.password);
        // The focus starts on a check box so each check proves that OK moved it.
        check("chkAuto")->setFocus();
        QTest::mouseClick(find<PictureButton>("OK"), Qt::LeftButton);
        EXPECT_EQ(focusName(), c.focus) << c.id.toStdString() << "/" << c.password.toStdString();
    }
    EXPECT_TRUE(signIns().empty());
    EXPECT_TRUE(folder.dialogs().messages.empty());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(FrmLoginTest, StoresTheAccountByTheBoxes) {
    struct Case {
        bool autoBox, idBox, passwordBox;
        std::map<std::string, std::string> expected; // "-" : not written
    };
    // Each case gives the three box states and the values expected afterwards. With automatic
    // sign-in on, the ID and password are stored, WINAUTO becomes "1" and the remember flags keep
    // their "-" marks whatever chkID and chkPWD say; with it off, WINAUTO and both flags are
    // written as "0" or "1", and each value is stored only if its box is checked, otherwise
    // emptied.
    const Case cases[] = {
        {true,
         false,
         false,
         {{"WINID", "shop01"},
          {"WINCLASS", "pw 1"},
          {"WINAUTO", "1"},
          {"WINIDSAV", "-"},
          {"WINCLASSSAV", "-"}}},
        {true,
         true,
         true,
         {{"WINID", "shop01"},
          {"WINCLASS", "pw 1"},
          {"WINAUTO", "1"},
          {"WINIDSAV", "-"},
          {"WINCLASSSAV", "-"}}},
        {false,
         false,
         false,
         {{"WINID", ""},
          {"WINCLASS", ""},
          {"WINAUTO", "0"},
          {"WINIDSAV", "0"},
          {"WINCLASSSAV", "0"}}},
        {false,
         true,
         false,
         {{"WINID", "shop01"},
          {"WINCLASS", ""},
          {"WINAUTO", "0"},
          {"WINIDSAV", "1"},
          {"WINCLASSSAV", "0"}}},
        {false,
         false,
         true,
         {{"WINID", ""},
          {"WINCLASS", "pw 1"},
          {"WINAUTO", "0"},
          {"WINIDSAV", "0"},
          {"WINCLASSSAV", "1"}}},
    };
    // The typed text has spaces around it; "  shop01 " and " pw 1  " must reach the service
    // trimmed to these values, with the inner space kept.
    acceptAccount("shop01", "pw 1");
    for (const Case& c : cases) {
        clearAccount();
        // Marks that show whether the remember values were written.
        User_Password("SYSTEM", "WINIDSAV", "-", "W");
        User_Password("SYSTEM", "WINCLASSSAV", "-", "W");
        // Reset every round so LoginOk reflects only this round's sign-in.
        signInState() = {};
        open();
        typeInto("txtID", "  shop01 ");
        typeInto("txtPWD", " pw 1  ");
        // A box is clicked only when its state differs, because the tag restored from the store
        // decides where it starts.
        for (auto [name, wanted] : {std::pair{"chkAuto", c.autoBox}, std::pair{"chkID", c.idBox},
                                    std::pair{"chkPWD", c.passwordBox}})
            if (check(name)->isChecked() != wanted)
                QTest::mouseClick(check(name), Qt::LeftButton);
        QTest::mouseClick(find<PictureButton>("OK"), Qt::LeftButton);
        // A successful sign-in either hides or deletes the window; both count.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }));
        EXPECT_TRUE(signInState().LoginOk);
        for (const auto& [key, value] : c.expected) {
            if (key == "WINID" || key == "WINCLASS")
                EXPECT_EQ(storedDecoded(key), value) << key;
            else
                EXPECT_EQ(stored(key), value) << key;
        }
        if (c.autoBox || c.idBox) {
            // Any remembered ID must be stored encoded, never as the typed text.
            EXPECT_NE(stored("WINID"), "shop01"); // encoded, never in clear
        }
        if (window)
            delete window.data();
    }
    // One sign-in call per case, no more.
    ASSERT_EQ(signIns().size(), std::size(cases));
    EXPECT_EQ(signIns()[0].arguments.at(0).second, "shop01"); // trimmed
    EXPECT_EQ(signIns()[0].arguments.at(1).second, "pw 1");
    // CertCode keeps the last round's value: the part of the scripted answer after the bar.
    EXPECT_EQ(signInState().CertCode, "CERT-77");
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

TEST_F(FrmLoginTest, FailedSignInShowsTheServiceMessageAndStartsOver) {
    // Only this pair is scripted; the second case's pair gets no answer and must give a different
    // failure message.
    service.script([](tolvex::testing::SoapScript& s) {
        s.signInAnswers[{"shop01", "bad"}] = "R1004";
    });
    struct Case {
        std::string id, password;
        std::string message;
    };
    const Case cases[] = {{"shop01", "bad", "로그인이 실패하였습니다. (회원인증 - 휴먼)"},
                          {"other", "pw", "로그인이 실패하였습니다. (회원인증 - 실패)"}};
    // A remembered account with automatic sign-in on, which a failed attempt must leave as it was.
    storeAccount({{"WINAUTO", "1"}, {"WINID", "shop01"}, {"WINCLASS", "old"}});
    for (const Case& c : cases) {
        folder.dialogs().messages.clear();
        open();
        box("txtID")->setText(QString::fromStdString(c.id));
        box("txtPWD")->setText(QString::fromStdString(c.password));
        // Sets the box on directly, so the failure is seen to switch it off again.
        check("chkAuto")->forceState(true);
        QTest::mouseClick(find<PictureButton>("OK"), Qt::LeftButton);
        ASSERT_EQ(folder.dialogs().messages.size(), 1u);
        const auto& shown = folder.dialogs().messages[0];
        EXPECT_EQ(shown.text, c.message);
        EXPECT_EQ(shown.title, "회원인증");
        EXPECT_EQ(shown.icon, MsgIcon::Information);
        EXPECT_EQ(shown.buttons, MsgButtons::Ok);
        EXPECT_TRUE(window->isVisible());
        // After a failure both boxes are emptied and the password hint shows again.
        EXPECT_EQ(box("txtID")->text(), "");
        EXPECT_EQ(box("txtPWD")->text(), "");
        EXPECT_TRUE(box("txtPWD1")->isVisible());
        EXPECT_FALSE(box("txtID1")->isVisible());
        // The failure turns automatic sign-in off, while chkID keeps the tag restored from the
        // store.
        EXPECT_EQ(check("chkAuto")->tag(), "0");
        EXPECT_FALSE(showsChecked("chkAuto"));
        EXPECT_EQ(check("chkID")->tag(), "1");
        // Picture 3 follows from the boxes being blank again.
        EXPECT_EQ(okPicture(), 3);
        EXPECT_EQ(focusName(), QString("txtID"));
        EXPECT_FALSE(signInState().LoginOk);
        // nothing stored
        EXPECT_EQ(stored("WINAUTO"), "1");
        EXPECT_EQ(storedDecoded("WINCLASS"), "old");
        delete window.data();
    }
}

TEST_F(FrmLoginTest, UnreachableServiceIsAFailedSignIn) {
    open();
    // The service stops after the window is built, so only the sign-in call fails.
    service.stop();
    box("txtID")->setText("shop01");
    box("txtPWD")->setText("pw");
    QTest::mouseClick(find<PictureButton>("OK"), Qt::LeftButton);
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].text,
              "로그인이 실패하였습니다. (Login 중 발생한 오류입니다. 인터넷망을 확인해 주세요.)");
    EXPECT_TRUE(window->isVisible());
    // Fails on any log line holding "pw", so the typed password must not be written to the log.
    for (const auto& line : folder.logLines())
        EXPECT_EQ(line.find("pw"), std::string::npos) << line;
}

TEST_F(FrmLoginTest, EnterMovesOnAndSignsIn) {
    acceptAccount("shop01", "pw");
    open();
    // blank ID: Enter in the password box goes back to the ID box
    box("txtPWD")->setFocus();
    // With the ID blank, Enter in the password box sends the focus back to the ID box rather than
    // signing in.
    QTest::keyClick(box("txtPWD"), Qt::Key_Return);
    EXPECT_EQ(focusName(), QString("txtID"));
    QTest::keyClicks(box("txtID"), "shop01");
    QTest::keyClick(box("txtID"), Qt::Key_Return);
    EXPECT_EQ(focusName(), QString("txtPWD"));
    EXPECT_EQ(box("txtID")->text(), "shop01"); // Enter added nothing
    // blank password: the focus stays
    QTest::keyClick(box("txtPWD"), Qt::Key_Return);
    EXPECT_EQ(focusName(), QString("txtPWD"));
    EXPECT_TRUE(signIns().empty());
    QTest::keyClick(box("txtPWD"), Qt::Key_Up);
    EXPECT_EQ(focusName(), QString("txtID"));
    QTest::keyClick(box("txtID"), Qt::Key_Down);
    EXPECT_EQ(focusName(), QString("txtPWD"));
    QTest::keyClicks(box("txtPWD"), "pw");
    // The keypad Enter key signs in just like Return.
    QTest::keyClick(box("txtPWD"), Qt::Key_Enter);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }));
    EXPECT_TRUE(signInState().LoginOk);
    EXPECT_EQ(signIns().size(), 1u);
}

// Emptying the ID also empties the password and turns automatic sign-in off; typing an ID again
// brings back neither.
TEST_F(FrmLoginTest, EmptyingTheIdEmptiesThePasswordAndAutomaticBox) {
    storeAccount({{"WINAUTO", "1"}, {"WINID", "shop01"}, {"WINCLASS", "pw"}});
    open();
    EXPECT_EQ(check("chkAuto")->tag(), "1");
    box("txtID")->selectAll();
    QTest::keyClick(box("txtID"), Qt::Key_Backspace);
    EXPECT_EQ(box("txtPWD")->text(), "");
    EXPECT_EQ(check("chkAuto")->tag(), "0");
    EXPECT_FALSE(showsChecked("chkAuto"));
    EXPECT_EQ(okPicture(), 3);
    QTest::keyClicks(box("txtID"), "shop01");
    EXPECT_EQ(box("txtPWD")->text(), "");
    EXPECT_EQ(okPicture(), 3);
}

TEST_F(FrmLoginTest, LeavingABlankIdEmptiesARestoredPassword) {
    // Only a remembered password, with no ID, so the window opens with a blank ID and a filled
    // password.
    storeAccount({{"WINAUTO", "0"}, {"WINCLASS", "pw"}, {"WINIDSAV", "0"}, {"WINCLASSSAV", "1"}});
    open();
    EXPECT_EQ(box("txtPWD")->text(), "pw");
    EXPECT_EQ(focusName(), QString("txtID"));
    // Tabbing out of the blank ID empties the restored password and brings back the ID hint.
    QTest::keyClick(box("txtID"), Qt::Key_Tab);
    EXPECT_EQ(box("txtPWD")->text(), "");
    EXPECT_TRUE(box("txtID1")->isVisible());
    EXPECT_EQ(focusName(), QString("txtPWD")); // the password hint handed the focus on
    EXPECT_FALSE(box("txtPWD1")->isVisible());
}

// Tab moves between the two boxes in both directions whether or not the ID is blank.
TEST_F(FrmLoginTest, TabGoesRoundTheTwoBoxes) {
    open();
    QTest::keyClick(box("txtID"), Qt::Key_Tab);
    EXPECT_EQ(focusName(), QString("txtPWD"));
    QTest::keyClick(box("txtPWD"), Qt::Key_Tab);
    EXPECT_EQ(focusName(), QString("txtID"));
    box("txtID")->setText("shop01");
    QTest::keyClick(box("txtID"), Qt::Key_Tab);
    EXPECT_EQ(focusName(), QString("txtPWD"));
}

TEST_F(FrmLoginTest, OkPictureFollowsTheBoxes) {
    open();
    auto* ok = find<PictureButton>("OK");
    typeInto("txtPWD", "pw");
    // Picture 3 while either box is blank, 1 when both are filled, 2 while OK is pressed or under
    // the mouse.
    EXPECT_EQ(okPicture(), 3);
    QTest::mousePress(ok, Qt::LeftButton);
    EXPECT_EQ(okPicture(), 3);
    QTest::mouseRelease(ok, Qt::LeftButton); // runs the sign-in: the ID is blank
    EXPECT_EQ(okPicture(), 3);
    EXPECT_EQ(focusName(), QString("txtID"));
    QTest::keyClicks(box("txtID"), "s");
    EXPECT_EQ(okPicture(), 1);
    // A right-button press shows the pressed picture but starts no sign-in; signIns stays empty at
    // the end.
    QTest::mousePress(ok, Qt::RightButton);
    EXPECT_EQ(okPicture(), 2);
    QTest::mouseMove(ok, QPoint(5, 5));
    EXPECT_EQ(okPicture(), 2);
    QTest::mouseRelease(ok, Qt::RightButton);
    EXPECT_EQ(okPicture(), 1);
    QTest::mouseMove(ok, QPoint(10, 10));
    EXPECT_EQ(okPicture(), 2);
    // leaving OK for the background keeps the pressed picture until a box sees the mouse
    QTest::mouseMove(window, QPoint(5, 200));
    EXPECT_EQ(okPicture(), 2);
    QTest::mouseMove(box("txtPWD"), QPoint(3, 3));
    EXPECT_EQ(okPicture(), 1);
    box("txtPWD")->clear();
    // Clearing the password brings back picture 3 at once, whatever the mouse is doing.
    EXPECT_EQ(okPicture(), 3);
    EXPECT_TRUE(signIns().empty());
}

// A click on a label flips its box just as a click on the box does, and the picture follows the
// tag.
TEST_F(FrmLoginTest, LabelsToggleTheirBoxes) {
    open();
    for (auto [boxName, labelName] : {std::pair{"chkAuto", "lblAuto"}, std::pair{"chkID", "lblID"},
                                      std::pair{"chkPWD", "lblPWD"}}) {
        const QString before = check(boxName)->tag();
        QTest::mouseClick(find<ClickLabel>(labelName), Qt::LeftButton);
        EXPECT_NE(check(boxName)->tag(), before) << labelName;
        QTest::mouseClick(check(boxName), Qt::LeftButton);
        EXPECT_EQ(check(boxName)->tag(), before) << boxName;
        EXPECT_EQ(showsChecked(boxName), before == "1");
    }
}

TEST_F(FrmLoginTest, HintsHandTheFocusToTheirBoxes) {
    open();
    // Focusing a hint hides it and hands the focus to the box it covers.
    box("txtPWD1")->setFocus();
    EXPECT_EQ(focusName(), QString("txtPWD"));
    EXPECT_FALSE(box("txtPWD1")->isVisible());
    // Leaving with a blank password shows the hint again and moves the focus on to the ID box.
    QTest::keyClick(box("txtPWD"), Qt::Key_Tab); // leaves a blank password: the hint is back
    EXPECT_TRUE(box("txtPWD1")->isVisible());
    EXPECT_EQ(focusName(), QString("txtID"));
}

TEST_F(FrmLoginTest, LinksOpenTheMemberPagesWithoutSignIn) {
    open();
    QTest::mouseClick(find<PictureButton>("cmdRegister"), Qt::LeftButton);
    QTest::mouseClick(find<ClickLabel>("lblIDFind"), Qt::LeftButton);
    QTest::mouseClick(find<ClickLabel>("lblFindPwd"), Qt::LeftButton);
    // All three links share this page and differ only in TitleCode.
    const std::string base =
        std::string("http://") + kWebHost + "/Mypage/Mypage_Search_Id.aspx?TitleCode=";
    EXPECT_EQ(browser->opened,
              std::vector<std::string>({base + "J0201", base + "J0301", base + "J0401"}));
    EXPECT_TRUE(signIns().empty());
    EXPECT_EQ(signInState().CertCode, "");
}

TEST_F(FrmLoginTest, RegisterButtonSwapsItsPictures) {
    open();
    auto* button = find<PictureButton>("cmdRegister");
    auto* pictures = find<PictureArray>("imgComm");
    EXPECT_EQ(button->pictureKey(), pictures->key(0));
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(button->pictureKey(), pictures->key(1));
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(button->pictureKey(), pictures->key(0));
    // Only the click opened a page; the press alone opened nothing.
    EXPECT_EQ(browser->opened.size(), 1u); // the click opened the sign-up page
}

TEST_F(FrmLoginTest, ClosingStoresNothingAndEscapeDoesNotClose) {
    open();
    typeInto("txtID", "shop01");
    // Escape does not close the window.
    QTest::keyClick(box("txtID"), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    window->close();
    EXPECT_FALSE(signInState().LoginOk);
    // "0" is what this folder reads for a value never written, so closing stored no ID.
    EXPECT_EQ(stored("WINID"), "0");
    EXPECT_TRUE(signIns().empty());
}

TEST_F(FrmLoginTest, BoxesTakeFifteenCharacters) {
    open();
    // One character over the limit each, 17 and 16 characters, so both boxes cut at 15.
    typeInto("txtID", "abcdefghijklmnopq");
    typeInto("txtPWD", "1234567890123456");
    EXPECT_EQ(box("txtID")->text(), "abcdefghijklmno");
    EXPECT_EQ(box("txtPWD")->text(), "123456789012345");
    EXPECT_EQ(box("txtPWD")->displayText(), QString(15, '*'));
}

TEST_F(FrmLoginTest, PunctuationIsTypedLikeAnyCharacter) {
    open();
    // Quotes, brackets, ampersand and percent neither move the focus nor get dropped.
    typeInto("txtID", "shop(1)'");
    EXPECT_EQ(focusName(), QString("txtID"));
    typeInto("txtPWD", "a&b%c(d'");
    EXPECT_EQ(focusName(), QString("txtPWD"));
    EXPECT_EQ(box("txtID")->text(), "shop(1)'");
    EXPECT_EQ(box("txtPWD")->text(), "a&b%c(d'");
}

TEST_F(FrmLoginTest, FocusInSelectsTheText) {
    storeAccount({{"WINAUTO", "1"}, {"WINID", "shop01"}, {"WINCLASS", "pw"}});
    open();
    // The focus-in on opening selects the restored ID, and moving down selects the password.
    EXPECT_EQ(box("txtID")->selectedText(), "shop01");
    QTest::keyClick(box("txtID"), Qt::Key_Down);
    EXPECT_EQ(box("txtPWD")->selectedText(), "pw");
    // The password box switches the input method to alphabetic mode.
    EXPECT_EQ(forms::imeModeOf(box("txtPWD")), forms::kImeAlpha);
}

} // namespace
