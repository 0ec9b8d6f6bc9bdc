/*
 * Runs the start-up routine Main against ScriptedStart, a StartEnvironment whose answers are set
 * by fields and which records every call. This lets the order of the start-up be checked without
 * windows or a network: the single-instance lock, then the SOAP connection, then an automatic
 * sign-in or the sign-in window, then the first window chosen by PROGRAM_ID. A failed step stops
 * the later ones. Stored accounts are written encoded through User_Password, and the settings file
 * lives in a temporary program folder.
 */
#include "core/basStart.h"
#include "TempProgramFolder.h"
#include "core/SignInState.h"
#include "core/basEnvironment.h"
#include "core/enCryption.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tolvex;

namespace {

// The product whose upload window opens first; none: the POS chooser.
using FirstWindow = std::optional<Product>;
// An empty product stands for the POS chooser in firstWindows.
constexpr FirstWindow kChooser = std::nullopt;

// The program around the start-up, scripted: records what the sequence asks for.
class ScriptedStart : public StartEnvironment {
public:
    // Answers returned by acquireSingleInstance and soapConnect; both default to success.
    bool lockFree = true;
    bool soapOk = true;
    // (id, password) accepted by the service
    std::optional<std::pair<std::string, std::string>> account;
    // what the sign-in window does while it is open
    std::function<void()> signInWindow;

    // Call counts, checked to show which steps the start-up reached.
    int lockCalls = 0, soapCalls = 0, signInWindows = 0;
    // Every id and password passed to webLogin, in call order.
    std::vector<std::pair<std::string, std::string>> logins;
    std::vector<FirstWindow> firstWindows;

    bool acquireSingleInstance() override {
        ++lockCalls;
        return lockFree;
    }
    bool soapConnect() override {
        ++soapCalls;
        return soapOk;
    }
    bool webLogin(const std::string& id, const std::string& password,
                  std::string& message) override {
        logins.emplace_back(id, password);
        // Succeeds only when an account is set and both texts match exactly; the message is filled
        // either way.
        const bool ok = account && account->first == id && account->second == password;
        message = ok ? "회원인증 - 성공" : "회원인증 - 실패";
        return ok;
    }
    // A test's signInWindow stands for what the user does while the window is open: setting
    // LoginOk counts as signing in, and doing nothing as closing it.
    void showSignInWindow() override {
        ++signInWindows;
        if (signInWindow)
            signInWindow();
    }
    // Records the product the start-up chose, or nullopt for the chooser.
    void showFirstWindow(FirstWindow product) override { firstWindows.push_back(product); }
};

class BasStartTest : public ::testing::Test {
protected:
    // Sign-in state is global, so each test begins from a default one.
    void SetUp() override { signInState() = SignInState{}; }

    void storeAccount(const std::string& autoFlag, const std::string& id,
                      const std::string& password) {
        enCryption crypt;
        // The flag is written as given, so tests can try spaced or invalid values; id and password
        // are stored encoded.
        User_Password("SYSTEM", "WINAUTO", autoFlag, "W");
        User_Password("SYSTEM", "WINID", crypt.CodeEncryption(id), "W");
        User_Password("SYSTEM", "WINCLASS", crypt.CodeEncryption(password), "W");
    }

    tolvex::testing::TempProgramFolder folder;
    ScriptedStart start;
};

// Even though the taken lock ends Main early, the settings path has by then been set to the
// folder's Tolvex.INI, replacing the one set just above.
TEST_F(BasStartTest, SettingsFileIsTheProgramFoldersIni) {
    setSettingsFilePath("/nowhere/else.ini");
    start.lockFree = false;
    Main(start);
    EXPECT_EQ(settingsFilePath(), folder.path() + "/Tolvex.INI");
}

// A taken lock ends Main at once with false: no connection, no window, no message and no log line.
TEST_F(BasStartTest, SecondCopyEndsSilently) {
    start.lockFree = false;
    EXPECT_FALSE(Main(start));
    EXPECT_EQ(start.soapCalls, 0);
    EXPECT_EQ(start.signInWindows, 0);
    EXPECT_TRUE(start.firstWindows.empty());
    EXPECT_TRUE(folder.dialogs().messages.empty());
    EXPECT_TRUE(folder.logLines().empty());
}

// A failed connection shows one information box with an OK button and ends before any sign-in is
// tried.
TEST_F(BasStartTest, NoSoapClientShowsTheNetworkMessageAndEnds) {
    start.soapOk = false;
    EXPECT_FALSE(Main(start));
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    const auto& box = folder.dialogs().messages[0];
    EXPECT_EQ(box.text, "서버와 접속중 발생한 오류 입니다. 인터넷망을 확인하세요.");
    EXPECT_EQ(box.title, "네트워크오류");
    EXPECT_EQ(box.icon, MsgIcon::Information);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
    EXPECT_EQ(start.signInWindows, 0);
    EXPECT_TRUE(start.logins.empty());
}

// WINAUTO 1 with an accepted account signs in once without the window, and PROGRAM_ID 2 opens
// product A; the space inside the password survives being stored.
TEST_F(BasStartTest, AutomaticSignInWithAnAcceptedAccountSkipsTheWindow) {
    storeAccount("1", "shop01", "pw 1234");
    start.account = {{"shop01", "pw 1234"}};
    folder.writeFile("Tolvex.INI", "[POS]\r\nPROGRAM_ID=2\r\n");
    EXPECT_TRUE(Main(start));
    ASSERT_EQ(start.logins.size(), 1u);
    EXPECT_EQ(start.signInWindows, 0);
    EXPECT_TRUE(signInState().LoginOk);
    EXPECT_EQ(start.firstWindows, std::vector<FirstWindow>{Product::A});
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

TEST_F(BasStartTest, RefusedAutomaticSignInOpensTheWindowWithoutAMessage) {
    // " 1 " still counts as automatic, so the spaces around it are ignored; the refused login
    // opens the window without a message, and with no PROGRAM_ID the chooser follows.
    storeAccount(" 1 ", "shop01", "old");
    start.account = {{"shop01", "new"}};
    start.signInWindow = [] { signInState().LoginOk = true; };
    EXPECT_TRUE(Main(start));
    EXPECT_EQ(start.logins.size(), 1u);
    EXPECT_EQ(start.signInWindows, 1);
    EXPECT_TRUE(folder.dialogs().messages.empty());
    EXPECT_EQ(start.firstWindows, std::vector<FirstWindow>{kChooser});
}

// Automatic sign-in with nothing stored tries an empty id and password; refused, the window opens,
// and with no callback to set LoginOk, Main returns false.
TEST_F(BasStartTest, AutomaticSignInWithoutStoredAccountTriesEmptyTexts) {
    User_Password("SYSTEM", "WINAUTO", "1", "W");
    EXPECT_FALSE(Main(start));
    ASSERT_EQ(start.logins.size(), 1u);
    EXPECT_EQ(start.logins[0], std::make_pair(std::string(), std::string()));
    EXPECT_EQ(start.signInWindows, 1);
}

TEST_F(BasStartTest, WithoutAutomaticSignInTheWindowAlwaysOpens) {
    // None of these flags is "1", so no login is tried; a fresh ScriptedStart per flag keeps the
    // counts apart while the stored account is rewritten each time.
    for (const char* flag : {"0", "", "yes", "11"}) {
        ScriptedStart run;
        storeAccount(flag, "shop01", "pw");
        run.account = {{"shop01", "pw"}};
        run.signInWindow = [] { signInState().LoginOk = true; };
        EXPECT_TRUE(Main(run)) << flag;
        EXPECT_TRUE(run.logins.empty()) << flag;
        EXPECT_EQ(run.signInWindows, 1) << flag;
    }
}

TEST_F(BasStartTest, ClosingTheSignInWindowEndsTheProgram) {
    signInState().LoginOk = true; // left over from nothing: the start-up clears it first
    // The window opens with no callback, so the cleared flag stays false and no first window
    // follows.
    EXPECT_FALSE(Main(start));
    EXPECT_EQ(start.signInWindows, 1);
    EXPECT_TRUE(start.firstWindows.empty());
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

TEST_F(BasStartTest, FirstWindowByProgramId) {
    // 1, 2, 3 and 6 pick products E, A, B and D; spaces, a leading zero and a zero fraction still
    // give 6, while 4, 5, 0, 7, hex, a sign, trailing letters, empty text and a missing key give
    // the chooser.
    const std::pair<std::optional<std::string>, FirstWindow> cases[] = {
        {"1", Product::E},        {"2", Product::A}, {"3", Product::B},   {"4", kChooser},
        {"5", kChooser},          {"6", Product::D}, {" 6 ", Product::D}, {"06", Product::D},
        {"6.0", Product::D},      {"0", kChooser},   {"", kChooser},      {"abc", kChooser},
        {"2a", kChooser},         {"0x2", kChooser}, {"-1", kChooser},    {"7", kChooser},
        {std::nullopt, kChooser},
    };
    for (const auto& [value, expected] : cases) {
        ScriptedStart run;
        run.signInWindow = [] { signInState().LoginOk = true; };
        // For nullopt the POS section is written with no PROGRAM_ID line at all.
        folder.writeFile("Tolvex.INI",
                         value ? "[POS]\r\nPROGRAM_ID=" + *value + "\r\n" : "[POS]\r\n");
        EXPECT_TRUE(Main(run));
        EXPECT_EQ(run.firstWindows, std::vector<FirstWindow>{expected})
            << (value ? *value : "(missing)");
    }
}

} // namespace
