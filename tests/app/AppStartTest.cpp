/*
 * Runs the real start-up routine Main through a Qt start environment. It uses a scripted SOAP
 * service double, a temporary program folder and a runtime folder of its own, then checks which
 * top-level windows are visible, what sign-in state is left and which message boxes were recorded.
 * Helpers write the settings files and the encoded account before Main runs. Actions in the
 * sign-in window are queued with whenModal beforehand, because that window is modal and opens
 * inside Main. Two tests start the built program as a separate process, to see how it behaves
 * beside a held single-instance lock and after an automatic sign-in, and a last test checks the
 * splash window's focus settings.
 */
#include "ModalHelper.h"
#include "SoapServiceDouble.h"
#include "TempProgramFolder.h"
#include "app/QtStartEnvironment.h"
#include "core/SignInState.h"
#include "core/basEnvironment.h"
#include "core/basStart.h"
#include "core/enCryption.h"
#include "forms/FormRegistry.h"
#include "forms/PictureButton.h"
#include "platform/DataProtection.h"
#include "platform/SingleInstance.h"
#include "service/SoapClient.h"
#include "service/modMerrowSoap.h"
#include "signin/frmLogin.h"
#include "splash/SplashWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tolvex;
using tolvex::forms::FormRegistry;
using tolvex::testing::whenModal;

namespace {

class AppStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtimeDir.isValid());
        // XDG_RUNTIME_DIR is the per-user runtime folder on Linux; pointing it at a fresh
        // temporary folder keeps what each test leaves there apart from other runs, which is why
        // the folder must be valid first.
        setenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit().constData(), 1);
        // Points the program at the service double before Main reads the site settings.
        useSoapHost(service.hostSetting());
        // Sign-in state is global and outlives a test, so LoginOk or CertCode from one test must
        // not reach the next.
        signInState() = {};
        // Registers the windows with FormRegistry so they can be created, looked up and unloaded
        // by name.
        app::registerForms();
    }
    void TearDown() override {
        // Windows still loaded would be counted by visibleWindows in the next test.
        FormRegistry::instance().unloadAll();
        // Widgets removed with deleteLater are only destroyed when deferred-delete events are
        // sent, so they are flushed here rather than left for the next test's event loop.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Drops the SOAP client so the next test connects anew to its own service double.
        soapClient().reset();
        signInState() = {};
    }

    void useSoapHost(const std::string& host) {
        // Rewrites the whole site file with CRLF line endings, leaving only the SERVICE section
        // with this host.
        folder.writeFile("TolvexSite.ini", "[SERVICE]\r\nSOAP_HOST=" + host + "\r\n");
    }
    void storeAutomaticAccount(const std::string& id, const std::string& password) {
        enCryption crypt;
        // A WINAUTO of "1" turns automatic sign-in on; the id and password are stored only in
        // encoded form, which the start-up must decode before signing in.
        User_Password("SYSTEM", "WINAUTO", "1", "W");
        User_Password("SYSTEM", "WINID", crypt.CodeEncryption(id), "W");
        User_Password("SYSTEM", "WINCLASS", crypt.CodeEncryption(password), "W");
    }
    void acceptAccount(const std::string& id, const std::string& password) {
        // Scripts the service double so that signing in with exactly this pair gets this answer;
        // the first test shows CERT-1 ending up as the sign-in state's CertCode.
        service.script([&](tolvex::testing::SoapScript& s) {
            s.signInAnswers[{id, password}] = "R1001|CERT-1";
        });
    }
    void programId(const std::string& value) {
        // Replaces the whole settings file, so any earlier PROGRAM_ID or other key is gone.
        folder.writeFile("Tolvex.INI", "[POS]\r\nPROGRAM_ID=" + value + "\r\n");
    }
    std::vector<QString> visibleWindows() const {
        // Names come in the order topLevelWidgets gives; tests compare the whole vector, so
        // exactly one visible window is expected each time.
        std::vector<QString> names;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                names.push_back(w->objectName());
        return names;
    }
    // Signs in through the sign-in window once it is up, recording what was on screen then.
    void signInThroughTheWindow(const QString& id, const QString& password) {
        // The callback runs later, from inside Main once the modal sign-in window is up, after
        // this helper has returned; id and password are therefore captured by copy.
        whenModal<signin::frmLogin>([=, this](signin::frmLogin* window) {
            // A count above zero here would mean a message box came up before the sign-in window
            // did.
            messagesWhenWindowOpened = folder.dialogs().messages.size();
            window->findChild<QLineEdit*>("txtID")->setText(id);
            window->findChild<QLineEdit*>("txtPWD")->setText(password);
            QTest::mouseClick(window->findChild<forms::PictureButton*>("OK"), Qt::LeftButton);
        });
    }

    // Declared first so the runtime folder exists before the other members are built, members
    // being constructed in declaration order.
    QTemporaryDir runtimeDir;
    tolvex::testing::TempProgramFolder folder;
    tolvex::testing::SoapServiceDouble service;
    // Main runs with this environment; a test that needs several runs builds one per run instead.
    app::QtStartEnvironment environment{"TolvexAppTest"};
    // Set by signInThroughTheWindow and left at zero when the sign-in window never opens.
    std::size_t messagesWhenWindowOpened = 0;
};

// Stored account, accepted answer and PROGRAM_ID 2 together: Main signs in without ever loading
// the sign-in window and opens only the window for that id.
TEST_F(AppStartTest, AutomaticSignInOpensTheFirstWindowDirectly) {
    storeAutomaticAccount("shop01", "pw1");
    acceptAccount("shop01", "pw1");
    programId("2");
    EXPECT_TRUE(Main(environment));
    EXPECT_FALSE(FormRegistry::instance().isLoaded("frmLogin"));
    EXPECT_EQ(visibleWindows(), std::vector<QString>{"frmTolvex_Upload_Varden"});
    EXPECT_EQ(signInState().CertCode, "CERT-1");
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

// The stored password is refused, so the sign-in window opens and the helper signs in with the
// accepted one; with PROGRAM_ID 6 the matching upload window follows.
TEST_F(AppStartTest, RefusedAutomaticSignInOpensTheSignInWindowSilently) {
    storeAutomaticAccount("shop01", "old");
    acceptAccount("shop01", "new");
    programId("6");
    signInThroughTheWindow("shop01", "new");
    EXPECT_TRUE(Main(environment));
    // Zero messages at the moment the window opened shows the refused automatic sign-in put up no
    // box of its own.
    EXPECT_EQ(messagesWhenWindowOpened, 0u);
    EXPECT_TRUE(folder.dialogs().messages.empty());
    // One certification call from the automatic attempt and one from the window.
    EXPECT_EQ(service.calls("QarinSoap_CertifyMInfo").size(), 2u);
    EXPECT_EQ(visibleWindows(), std::vector<QString>{"frmTolvex_Upload_ZELT"});
}

// No stored account and no PROGRAM_ID: after signing in through the window the chooser opens, and
// choosing the second POS picture saves PROGRAM_ID 2 and opens its upload window.
TEST_F(AppStartTest, SignInThenChooserThenUploadWindow) {
    acceptAccount("shop01", "pw1");
    signInThroughTheWindow("shop01", "pw1");
    EXPECT_TRUE(Main(environment));
    EXPECT_TRUE(signInState().LoginOk);
    EXPECT_EQ(visibleWindows(), std::vector<QString>{"MainForm"});
    QWidget* chooser = FormRegistry::instance().existing("MainForm");
    ASSERT_NE(chooser, nullptr);
    QTest::mouseClick(chooser->findChild<forms::PictureButton*>("imgPos(2)"), Qt::LeftButton);
    // Flushes deferred deletes so a window removed that way is gone before visible windows are
    // listed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(visibleWindows(), std::vector<QString>{"frmTolvex_Upload_Varden"});
    // The choice is written back to the settings file for later starts.
    EXPECT_EQ(IniFile_WR("POS", "PROGRAM_ID", "", "R"), "2");
    // The account is kept as the sign-in window's boxes said (all unchecked at a first start).
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "", "R"), "0");
}

// Closing the modal sign-in window without signing in makes Main return false and leaves nothing
// on screen or recorded.
TEST_F(AppStartTest, ClosingTheSignInWindowEndsTheProgram) {
    whenModal<signin::frmLogin>([](signin::frmLogin* window) {
        EXPECT_TRUE(window->isModal());
        window->close();
    });
    EXPECT_FALSE(Main(environment));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(visibleWindows().empty());
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

// Both calls set up automatic sign-in, so each run goes straight to the window picked by
// PROGRAM_ID; spaces or a leading zero still count, while 4, 5, a missing key or text fall back to
// the chooser.
TEST_F(AppStartTest, FirstWindowByProgramId) {
    acceptAccount("shop01", "pw1");
    storeAutomaticAccount("shop01", "pw1");
    const std::pair<std::optional<std::string>, QString> cases[] = {
        {" 6 ", "frmTolvex_Upload_ZELT"},
        {"06", "frmTolvex_Upload_ZELT"},
        {"1", "frmTolvex_Upload"},
        {"3", "frmTolvex_Upload_LumoraPos"},
        {"5", "MainForm"},
        {"4", "MainForm"},
        {std::nullopt, "MainForm"},
        {"x", "MainForm"}};
    for (const auto& [value, window] : cases) {
        // For nullopt the settings file is left empty, so the key is missing altogether.
        if (value)
            programId(*value);
        else
            folder.writeFile("Tolvex.INI", "");
        // Each run gets its own environment, named after the window it expects.
        app::QtStartEnvironment run("TolvexAppTest-" + window.toStdString());
        EXPECT_TRUE(Main(run));
        // The streamed value names the failing case, with "-" standing for the missing key.
        EXPECT_EQ(visibleWindows(), std::vector<QString>{window}) << (value ? *value : "-");
        // Clears this run's windows before the next run, which again expects exactly one.
        FormRegistry::instance().unloadAll();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AppStartTest, UnreachableServiceShowsTheNetworkMessage) {
    // With the service stopped the client cannot connect, so Main ends with the one network
    // message and opens no window.
    service.stop();
    EXPECT_FALSE(Main(environment));
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].text,
              "서버와 접속중 발생한 오류 입니다. 인터넷망을 확인하세요.");
    EXPECT_EQ(folder.dialogs().messages[0].title, "네트워크오류");
    EXPECT_TRUE(visibleWindows().empty());
}

// The test process itself holds the single-instance lock, so the started program is a second copy:
// it must end on its own with code 0, no output, no WSDL fetch and no log line.
TEST_F(AppStartTest, SecondCopyOfTheProgramEndsSilently) {
    SingleInstanceLock first;
    ASSERT_TRUE(first.acquire("Tolvex"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(TOLVEX_PROGRAM, {});
    // A copy that kept running fails the test here after 20 seconds.
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(program.readAllStandardError(), QByteArray());
    EXPECT_EQ(service.wsdlFetches(), 0);
    EXPECT_TRUE(folder.logLines().empty());
    SingleInstanceLock again;
    EXPECT_FALSE(again.acquire("Tolvex")); // the first copy keeps its lock
}

// Starts the built program with an accepted automatic account and PROGRAM_ID 2, checks it signs in
// with the decoded id and password, and checks it then stays up.
TEST_F(AppStartTest, ProgramRunsWithItsFirstWindowAfterAutomaticSignIn) {
    folder.switchMachine(currentMachineId()); // the program reads the account on this computer
    storeAutomaticAccount("shop01", "pw1");
    acceptAccount("shop01", "pw1");
    programId("2");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(TOLVEX_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    // Polls for up to 20 seconds, running the event loop, until the service double has seen
    // exactly one certification call.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return service.calls("QarinSoap_CertifyMInfo").size() == std::size_t(1); }, 20000));
    const auto call = service.calls("QarinSoap_CertifyMInfo")[0];
    // Each argument is a name and value pair; plain values here show the stored encoded id and
    // password were decoded.
    EXPECT_EQ(call.arguments.at(0).second, "shop01");
    EXPECT_EQ(call.arguments.at(1).second, "pw1");
    // Signed in, it keeps running with its window instead of ending.
    EXPECT_FALSE(program.waitForFinished(500));
    EXPECT_EQ(program.state(), QProcess::Running);
    // The program does not end by itself, so it is terminated and waited for so it does not
    // outlive the test.
    program.terminate();
    program.waitForFinished();
}

// Checks that the splash asks not to take focus through its widget flags and attribute as well as
// on its native window.
TEST(SplashWindowTest, ShowsWithoutTakingTheFocus) {
    splash::SplashWindow splashWindow;
    splashWindow.placeOnScreen();
    splashWindow.show();
    // Waits until the window is exposed, so its native handle exists to be checked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splashWindow));
    EXPECT_TRUE(splashWindow.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(splashWindow.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splashWindow.testAttribute(Qt::WA_ShowWithoutActivating));
    // What the window system is told; the offscreen platform itself activates every window.
    ASSERT_NE(splashWindow.windowHandle(), nullptr);
    EXPECT_TRUE(splashWindow.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(splashWindow.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(splashWindow.focusWidget(), nullptr);
}

} // namespace
