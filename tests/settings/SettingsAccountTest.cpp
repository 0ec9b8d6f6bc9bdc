// The account half of the settings windows: loading, save, sign-in test, link, close, menu.
#include "SettingsFixture.h"

#include "core/CurrentError.h"
#include "core/SignInState.h"
#include "core/basEnvironment.h"
#include "forms/FormRegistry.h"
#include "forms/PictureArray.h"
#include "forms/PictureCheckBox.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

using namespace tolvex;
using namespace tolvex::forms;
namespace tt = tolvex::testing;

namespace {

const char* const kForms[] = {"frmConfig_Varden", "frmConfig_LumoraPos", "frmConfig_Brenvo",
                              "frmConfig_ZELT", "frmConfig_Vantor"};

class SettingsAccount : public tt::SettingsTest {
protected:
    // Returns the box's tag text and checks that its picture key is ListImages entry 4 for "1" or
    // entry 5 for any other tag. A box whose picture and state drift apart fails here even when
    // the text is right.
    std::string checkState(QWidget* w, const char* box) {
        auto* chk = child<PictureCheckBox>(w, box);
        auto* list = child<PictureArray>(w, "ListImages");
        // The picture always agrees with the state text.
        EXPECT_EQ(chk->pictureKey(), list->key(chk->tag() == "1" ? 4 : 5)) << box;
        return chk->tag().toStdString();
    }
    // Scripts the service so that a sign-in with exactly this id and password pair returns answer.
    // The default answer is the one the stored-account test expects to read as success with
    // CertCode CERT-77.
    void acceptAccount(const std::string& id, const std::string& password,
                       const std::string& answer = "R1001|CERT-77") {
        service.script([&](tt::SoapScript& s) { s.signInAnswers[{id, password}] = answer; });
    }
    // Checks for the file that the test registry keeps for the LocalMachine Tolvex key. False
    // means no save reached the store.
    bool accountFileExists() {
        return std::filesystem::exists(
            folder.registry().fileFor(RegRoot::LocalMachine, "SOFTWARE\\QARIN\\Tolvex"));
    }
    // Queues one answer for the next input box, fires the first menu bar action, then flushes
    // deferred deletes. This makes windows the action closed gone before the test checks the
    // registry.
    void menu(QWidget* w, std::optional<std::string> answer) {
        folder.dialogs().inputAnswers.push_back(std::move(answer));
        static_cast<QMainWindow*>(w)->menuBar()->actions().front()->trigger();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// With an empty store, loading must not run a sign-in test: signIns stays 0 across all five
// windows and the result label stays empty.
TEST_F(SettingsAccount, NothingStoredLeavesTheBoxesUncheckedAndEmptyWithoutATest) {
    for (const char* form : kForms) {
        SCOPED_TRACE(form);
        auto* w = open(form);
        for (const char* box : {"chkAuto", "chkID", "chkPWD"})
            EXPECT_EQ(checkState(w, box), "0") << box;
        EXPECT_EQ(text(w, "txtID"), "");
        EXPECT_EQ(text(w, "txtPWD"), "");
        EXPECT_EQ(text(w, "lblResultTolvex"), "");
    }
    EXPECT_EQ(signIns(), 0u);
}

TEST_F(SettingsAccount, StoredChoicesSetTheBoxes) {
    struct Case {
        const char* autoValue;
        const char* idValue;
        const char* passwordValue;
        const char* autoState;
        const char* idState;
        const char* passwordState;
    };
    // Only "1" after trimming checks a box. "01", "2" and an empty value all give "0", while " 1 "
    // gives "1".
    const Case cases[] = {
        {"1", "0", "1", "1", "0", "1"},
        {"0", "1", "0", "0", "1", "0"},
        {"01", "2", "", "0", "0", "0"},
        {" 1 ", "1", "1", "1", "1", "1"}, // the store trims what it reads
    };
    for (const Case& c : cases) {
        storeAccount(
            {{"WINAUTO", c.autoValue}, {"WINIDSAV", c.idValue}, {"WINCLASSSAV", c.passwordValue}});
        auto* w = open("frmConfig_ZELT");
        EXPECT_EQ(checkState(w, "chkAuto"), c.autoState) << c.autoValue;
        EXPECT_EQ(checkState(w, "chkID"), c.idState) << c.idValue;
        EXPECT_EQ(checkState(w, "chkPWD"), c.passwordState) << c.passwordValue;
        // Unloading makes the next pass load the window afresh from the newly stored values.
        unload("frmConfig_ZELT");
    }
}

// Loading fills each box from whatever is stored, but a single stored value, ID or password alone,
// never starts a sign-in test.
TEST_F(SettingsAccount, AnIdOrAPasswordAloneFillsItsBoxWithoutATest) {
    storeAccount({{"WINID", "shop01"}});
    auto* w = open("frmConfig_Varden");
    EXPECT_EQ(text(w, "txtID"), "shop01");
    EXPECT_EQ(text(w, "txtPWD"), "");
    unload("frmConfig_Varden");
    // Deleting the key file empties the store, so the second load sees only the password.
    std::filesystem::remove(
        folder.registry().fileFor(RegRoot::LocalMachine, "SOFTWARE\\QARIN\\Tolvex"));
    storeAccount({{"WINCLASS", "pw"}});
    w = open("frmConfig_Varden");
    EXPECT_EQ(text(w, "txtID"), "");
    EXPECT_EQ(text(w, "txtPWD"), "pw");
    EXPECT_EQ(signIns(), 0u);
    EXPECT_EQ(text(w, "lblResultTolvex"), "");
}

// The script accepts the stored pair, so loading signs in once while the window is still hidden.
// That sign-in overwrites the state primed here with "startup".
TEST_F(SettingsAccount, AStoredAccountIsTestedBeforeTheWindowIsFirstShown) {
    acceptAccount("shop01", "pw");
    storeAccount({{"WINID", "shop01"}, {"WINCLASS", "pw"}});
    signInState().LoginId = "startup";
    signInState().LoginOk = true;
    QPointer<QWidget> w = open("frmConfig_Brenvo");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(text(w, "lblResultTolvex"), "접속성공(회원인증 - 성공)");
    EXPECT_EQ(signIns(), 1u);
    // The sign-in state now belongs to the stored account.
    EXPECT_EQ(signInState().LoginId, "shop01");
    EXPECT_EQ(signInState().CertCode, "CERT-77");
    EXPECT_TRUE(signInState().LoginOk);

    // Shown again while open: brought to the front, no second loading.
    setBox(w, "txtID", "typed");
    // Showing an already loaded window reuses it: the typed text survives and no second test runs.
    // signIns stays 1 after two shows and an open.
    EXPECT_TRUE(showForm("frmConfig_Brenvo"));
    EXPECT_TRUE(showForm("frmConfig_Brenvo"));
    EXPECT_EQ(open("frmConfig_Brenvo"), w.data());
    EXPECT_EQ(text(w, "txtID"), "typed");
    EXPECT_EQ(signIns(), 1u);

    // Closed, then loaded afresh with a new test.
    click(w, "cmdExit");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(FormRegistry::instance().isLoaded("frmConfig_Brenvo"));
    auto* again = open("frmConfig_Brenvo");
    EXPECT_EQ(text(again, "txtID"), "shop01");
    EXPECT_EQ(signIns(), 2u);
}

// An ID made only of spaces counts as missing. It shows an information box, moves focus to txtID
// and stops before anything is written.
TEST_F(SettingsAccount, SavingWithABlankIdAsksForItAndWritesNothing) {
    auto* w = openShown("frmConfig_Vantor");
    setBox(w, "txtID", "   ");
    setBox(w, "txtPWD", "pw");
    click(w, "cmdTolvexSave");
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].text, "회원아이디가 입력되지 않았습니다.");
    EXPECT_EQ(folder.dialogs().messages[0].title, "필수입력");
    EXPECT_EQ(folder.dialogs().messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(focusName(), "txtID");
    EXPECT_FALSE(accountFileExists());
}

// With an ID present, a password of one space is treated as missing, so focus moves to txtPWD
// instead.
TEST_F(SettingsAccount, SavingWithoutAPasswordAsksForItAndWritesNothing) {
    auto* w = openShown("frmConfig_Vantor");
    setBox(w, "txtID", "shop01");
    setBox(w, "txtPWD", " ");
    click(w, "cmdTolvexSave");
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].text, "회원비밀번호가 입력되지 않았습니다.");
    EXPECT_EQ(folder.dialogs().messages[0].title, "필수입력");
    EXPECT_EQ(folder.dialogs().messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(focusName(), "txtPWD");
    EXPECT_FALSE(accountFileExists());
}

// All three remember flags start as "1" in the store and are switched off through their labels.
// The save still writes all five names, with the three flags as "0".
TEST_F(SettingsAccount, SavingWritesTheFiveValuesWhateverTheRememberBoxesSay) {
    storeAccount({{"WINAUTO", "1"}, {"WINIDSAV", "1"}, {"WINCLASSSAV", "1"}});
    auto* w = openShown("frmConfig_LumoraPos");
    for (const char* label : {"lblAuto", "lblID", "lblPWD"}) // all three off
        click(w, label);
    // Padded input is trimmed before it is encoded: "  shop01 " decodes back to "shop01".
    setBox(w, "txtID", "  shop01 ");
    setBox(w, "txtPWD", " s3cret ");
    signInState().LoginId = "someone";
    click(w, "cmdTolvexSave");

    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].text, "Tolvex 접속환경 저장성공");
    EXPECT_EQ(folder.dialogs().messages[0].title, "저장성공");
    EXPECT_EQ(stored("WINAUTO"), "0");
    EXPECT_EQ(stored("WINIDSAV"), "0");
    EXPECT_EQ(stored("WINCLASSSAV"), "0");
    EXPECT_EQ(storedDecoded("WINID"), "shop01");
    EXPECT_EQ(storedDecoded("WINCLASS"), "s3cret");
    // Encoded as digits, and the password protected in the file.
    const std::string id = stored("WINID");
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    auto names = storedNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"WINAUTO", "WINCLASS", "WINCLASSSAV", "WINID",
                                               "WINIDSAV"}));
    std::ifstream in(folder.registry().fileFor(RegRoot::LocalMachine, "SOFTWARE\\QARIN\\Tolvex"));
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.find("s3cret"), std::string::npos);
    // Saving signs nobody in.
    EXPECT_EQ(signIns(), 0u);
    EXPECT_EQ(signInState().LoginId, "someone");
}

// Clicking either a box or its label toggles the same state. Nothing is written until a save, so
// no key file appears.
TEST_F(SettingsAccount, CheckBoxesAndTheirLabelsToggleWithoutWriting) {
    auto* w = openShown("frmConfig_Varden");
    click(w, "chkAuto");
    EXPECT_EQ(checkState(w, "chkAuto"), "1");
    click(w, "lblAuto");
    EXPECT_EQ(checkState(w, "chkAuto"), "0");
    click(w, "lblID");
    EXPECT_EQ(checkState(w, "chkID"), "1");
    click(w, "chkPWD");
    EXPECT_EQ(checkState(w, "chkPWD"), "1");
    EXPECT_FALSE(accountFileExists());
}

TEST_F(SettingsAccount, TheSignInTestShowsItsResultAndReplacesTheSignInState) {
    struct Case {
        const char* password;
        const char* answer; // nullptr: the service is not reached
        const char* label;
        const char* loginId;
        const char* loginPassword;
        const char* certCode;
    };
    // Every case ends with LoginOk true. The success answer sets CertCode to the text after "|".
    // R9999 clears id, password and cert, and R1002 keeps id and password with an empty cert. An
    // unreachable service clears all three.
    const Case cases[] = {
        {"pw", "R1001|CERT-9", "접속성공(회원인증 - 성공)", "shop01", "pw", "CERT-9"},
        {"wrong", "R9999", "접속실패(회원인증 - 실패)", "", "", ""},
        {"paused", "R1002", "접속실패(회원인증 - 일시정지상태)", "shop01", "paused", ""},
        {"pw", nullptr, "접속실패(Login 중 발생한 오류입니다. 인터넷망을 확인해 주세요.)", "", "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A null answer stops the service, so the call fails and the network error text is shown.
        if (c.answer)
            acceptAccount("shop01", c.password, c.answer);
        else
            service.stop();
        // The state is primed with old values, so each case shows that the test replaced the state
        // rather than merging into it.
        signInState() = {"old", "oldpw", "OLDCERT", true};
        auto* w = openShown("frmConfig_ZELT");
        // The padded ID has to be trimmed before the request, because the script answers only the
        // exact pair with "shop01".
        setBox(w, "txtID", " shop01 ");
        setBox(w, "txtPWD", QString::fromUtf8(c.password));
        click(w, "cmdUpload_ConnTest");
        EXPECT_EQ(text(w, "lblResultTolvex"), c.label);
        auto* label = child<QLabel>(w, "lblResultTolvex");
        // The label must be at least as wide as its text, so the longest result text is not
        // clipped.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_EQ(signInState().LoginId, c.loginId);
        EXPECT_EQ(signInState().LoginPassword, c.loginPassword);
        EXPECT_EQ(signInState().CertCode, c.certCode);
        EXPECT_TRUE(signInState().LoginOk);
        EXPECT_TRUE(folder.dialogs().messages.empty());
        EXPECT_FALSE(accountFileExists());
        unload("frmConfig_ZELT");
    }
    // No log line may contain the password used in the "paused" case.
    for (const auto& line : folder.logLines())
        EXPECT_EQ(line.find("paused"), std::string::npos) << line;
}

// Empty boxes do not block the test. The service is called exactly once and, with no scripted
// answer, the failure label appears.
TEST_F(SettingsAccount, TheSignInTestRunsWithEmptyBoxesToo) {
    auto* w = openShown("frmConfig_Brenvo");
    click(w, "cmdUpload_ConnTest");
    const auto calls = service.calls("QarinSoap_CertifyMInfo");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(text(w, "lblResultTolvex"), "접속실패(회원인증 - 실패)");
}

// The link hands one address to the browser stub, leaves the window shown and signs nobody in.
TEST_F(SettingsAccount, TheLinkOpensTheSignUpPage) {
    auto* w = openShown("frmConfig_Vantor");
    click(w, "lblTolvexLink");
    EXPECT_EQ(browser->opened,
              std::vector<std::string>{
                  "http://members.example.test/Mypage/Mypage_Search_Id.aspx?TitleCode=J0201"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(signIns(), 0u);
}

TEST_F(SettingsAccount, TheMenuLeadsBackToTheChooserOnlyWithTheExactCode) {
    // Each settings window is paired with the upload window the menu closes along with it; Vantor
    // pairs with frmTolvex_Upload itself.
    const std::pair<const char*, const char*> windows[] = {
        {"frmConfig_Varden", "frmTolvex_Upload_Varden"},
        {"frmConfig_LumoraPos", "frmTolvex_Upload_LumoraPos"},
        {"frmConfig_Brenvo", "frmTolvex_Upload_Brenvo"},
        {"frmConfig_ZELT", "frmTolvex_Upload_ZELT"},
        {"frmConfig_Vantor", "frmTolvex_Upload"}};
    for (const auto& [settings, upload] : windows) {
        SCOPED_TRACE(settings);
        showForm(upload);
        showForm("frmTolvex_Upload"); // another product's window stays
        auto* w = openShown(settings);
        // Each wrong answer is tried in turn: a trailing or leading space, an empty string,
        // nullopt, and one digit short. None of them may unload either window or load MainForm.
        for (std::optional<std::string> wrong : std::initializer_list<std::optional<std::string>>{
                 "3140531405 ", " 3140531405", "", std::nullopt, "314053140"}) {
            menu(w, wrong);
            EXPECT_TRUE(FormRegistry::instance().isLoaded(settings));
            EXPECT_TRUE(FormRegistry::instance().isLoaded(upload));
            EXPECT_FALSE(FormRegistry::instance().isLoaded("MainForm"));
        }
        // Only the last prompt is checked: it is masked and starts with empty default text.
        ASSERT_FALSE(folder.dialogs().inputs.empty());
        const InputBoxRequest& asked = folder.dialogs().inputs.back();
        EXPECT_EQ(asked.prompt, "관리자용 비밀번호를 입력해 주세요.");
        EXPECT_EQ(asked.title, "POS 프로그램선택");
        EXPECT_EQ(asked.defaultText, "");
        EXPECT_TRUE(asked.masked);

        // The exact code unloads the settings window and its paired upload window and shows
        // MainForm without any message. unloadAll then clears the registry for the next pair.
        menu(w, "3140531405");
        EXPECT_TRUE(FormRegistry::instance().existing("MainForm")->isVisible());
        EXPECT_FALSE(FormRegistry::instance().isLoaded(settings));
        EXPECT_FALSE(FormRegistry::instance().isLoaded(upload));
        EXPECT_TRUE(folder.dialogs().messages.empty());
        FormRegistry::instance().unloadAll();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An [ADMIN] CODE in the site file replaces the built-in code. The old code no longer works, and
// the comparison is case-sensitive, so "shop-77" fails and "Shop-77" closes the window.
TEST_F(SettingsAccount, TheAdministratorCodeIsASetting) {
    writeSite("[ADMIN]\r\nCODE=Shop-77\r\n");
    auto* w = openShown("frmConfig_ZELT");
    menu(w, "3140531405");
    EXPECT_TRUE(FormRegistry::instance().isLoaded("frmConfig_ZELT"));
    menu(w, "shop-77");
    EXPECT_TRUE(FormRegistry::instance().isLoaded("frmConfig_ZELT"));
    menu(w, "Shop-77");
    EXPECT_FALSE(FormRegistry::instance().isLoaded("frmConfig_ZELT"));
}

// Closing through close() discards the typed account and server values. Neither the key file nor
// Tolvex.INI receives them.
TEST_F(SettingsAccount, ClosingSavesNothing) {
    auto* w = openShown("frmConfig_Varden");
    setBox(w, "txtID", "shop01");
    setBox(w, "txtPWD", "pw");
    setBox(w, "txtIP", "db9");
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FormRegistry::instance().isLoaded("frmConfig_Varden"));
    EXPECT_FALSE(accountFileExists());
    EXPECT_EQ(folder.readFile("Tolvex.INI").find("db9"), std::string::npos);
}

// An error raised inside a trap is logged with the number the shared mapping gives it. The
// error is raised by the message box that a nested procedure's log line brings up while the
// log folder cannot be made (the load decodes the missing ID, the save encodes an ID the
// encoding cannot hold); the box frees the folder first, so the trap's own line is written.
TEST_F(SettingsAccount, TheLoadAndSaveTrapsLogTheNumberOfTheErrorInFlight) {
    // Each case throws a different kind of error. The expected number is 13 from the NumberedError
    // itself, 9 for std::out_of_range and 0 for any other exception.
    struct Case {
        std::function<void()> raise;
        std::string logged; // "%s" stands for the procedure
    };
    const Case cases[] = {
        {[] { throw NumberedError(13, "Type mismatch"); }, "[13] [%s---] \tType mismatch"},
        {[] { throw std::out_of_range("Subscript out of range"); },
         "[9] [%s---] \tSubscript out of range"},
        {[] { throw std::runtime_error("Automation error"); }, "[0] [%s---] \tAutomation error"},
    };
    const std::string logPath = folder.file("log");
    bool armed = false;
    const Case* raising = nullptr;
    // The hook runs on every message box but acts only once per arming. It deletes the blocking
    // file, so the trap can write its own line, and then throws the case's error.
    hooked.onMessage = [&] {
        if (!armed)
            return;
        armed = false;
        std::filesystem::remove(logPath);
        raising->raise();
    };
    // Replaces the log folder with an empty plain file of the same name. The nested log write then
    // cannot create its folder and brings up the message box.
    auto blockTheLog = [&](const Case& c) {
        std::filesystem::remove_all(logPath);
        std::ofstream(logPath) << "";
        raising = &c;
        armed = true;
    };
    for (const std::string procedure : {"Form_Load", "Save_IDPWD"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(procedure + " " + c.logged);
            unload("frmConfig_Vantor");
            // For Form_Load the hook is armed before opening, so it fires during loading. For
            // Save_IDPWD the window opens first, a Korean ID is typed, and the hook is armed just
            // before the click.
            if (procedure == "Form_Load") {
                blockTheLog(c);
                open("frmConfig_Vantor");
            } else {
                auto* w = open("frmConfig_Vantor");
                setBox(w, "txtID", "회원");
                setBox(w, "txtPWD", "pw");
                blockTheLog(c);
                click(w, "cmdTolvexSave");
            }
            // armed being false proves the message box came up. The log must then hold exactly one
            // line, with the procedure name in place of "%s".
            EXPECT_FALSE(armed);
            std::string expected = c.logged;
            expected.replace(expected.find("%s"), 2, procedure);
            EXPECT_EQ(log(), std::vector<std::string>{expected});
        }
    }
    // Clears the hook so later message boxes do not call into this test's locals after they are
    // gone.
    hooked.onMessage = {};
}

} // namespace
