// The database half of the settings windows and product B's database kind, against real
// connectors: the throw-away MariaDB, the TDS double and written Access files.
#include "SettingsFixture.h"

#include "JetFixtures.h"
#include "MariaDbServer.h"
#include "TdsServerDouble.h"
#include "core/ProtectedText.h"
#include "core/basEnvironment.h"
#include "forms/FormRegistry.h"
#include "platform/ProgramFolder.h"
#include "platform/UserFolders.h"
#include "pos_sources/PosConnection.h"

#include <QApplication>
#include <QRadioButton>
#include <QTest>

#include <memory>

using namespace tolvex;
using namespace tolvex::forms;
namespace tt = tolvex::testing;

namespace {

// Drives the database half of the settings windows through the fixture's helpers and checks four
// things: what the boxes show, what Tolvex.INI holds afterwards, which message boxes came up, and
// what the log recorded. Loading cases write the INI before opening a form. Connection cases start
// a MariaDB server or a TDS double, or write Jet files, then point the window's box at them and
// click the test button. The hook installed in SetUp records the result label each time a message
// box appears, which shows whether the label changed before or after the box. Each string in
// kDbPasswords is searched for in every log line and message text.
const char* const kDbPasswords[] = {"KOLAVIRN", "pulan5302#", "mrob", "4827", "jetpw"};

// Builds the JSON description that tt::writeJetFile turns into a file: one table with two text
// columns and one row, with the given password; an empty password makes the file that opens
// without one. The password is spliced in unescaped, so it must not hold a quote or backslash.
std::string accessFile(const std::string& password) {
    return R"({"version": 4, "password": ")" + password + R"(", "tables": [
        {"name": "고객코드", "columns": [
            {"name": "휴대폰번호", "type": "text", "size": 20},
            {"name": "고객명", "type": "text", "size": 30}],
         "rows": [["010-1234-5678", "김철수"]]}]})";
}

class SettingsDatabase : public tt::SettingsTest {
protected:
    // The base SetUp runs first so the hooked dialogs are already installed. The hook reads the
    // label only while `watched` is set, so message boxes raised outside test() leave
    // resultAtMessage untouched.
    void SetUp() override {
        tt::SettingsTest::SetUp();
        hooked.onMessage = [this] {
            if (watched)
                resultAtMessage.push_back(text(watched, "lblResult"));
        };
    }
    // Clicks the test button; the label's text while each message box is up is recorded.
    void test(QWidget* w) {
        // Set only around the click, so only the message boxes raised while that click is handled
        // get recorded.
        watched = w;
        click(w, "cmdConn_Test");
        watched = nullptr;
    }
    // The settings file without the byte-order mark the writer puts first.
    std::string ini() const {
        // The writer's UTF-8 byte-order mark is dropped so tests can compare plain text, e.g.
        // ini() == "" when nothing was saved; rfind at position 0 is a starts-with test.
        std::string text = folder.readFile("Tolvex.INI");
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        return text;
    }
    // Accepts the line ending in CRLF or LF. The match must run to the end of a line, so
    // "MDBPASSWORD=" matches only an empty stored value; the start of the line is not checked.
    bool inIni(const std::string& line) const {
        return ini().find(line + "\r\n") != std::string::npos ||
               ini().find(line + "\n") != std::string::npos;
    }
    std::size_t messages() { return folder.dialogs().messages.size(); }
    // Callers check messages() first, since back() needs at least one recorded box.
    std::string lastMessage() { return folder.dialogs().messages.back().text; }
    // Checks both the stripped log lines and every recorded message text against each password; a
    // hit fails once, with the offending text attached.
    void expectNoSecretShownOrLogged() {
        for (const auto& line : log())
            for (const char* secret : kDbPasswords)
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
        for (const auto& m : folder.dialogs().messages)
            for (const char* secret : kDbPasswords)
                EXPECT_EQ(m.text.find(secret), std::string::npos) << m.text;
    }
    // Option1(0) is the SQL Server kind and Option1(1) the MDB kind, as
    // ProductBOpensInTheStoredKind shows. The click goes to a point near the button's top-left
    // corner so it lands on the button itself.
    void selectKind(QWidget* w, bool sqlServer) {
        QTest::mouseClick(child<QRadioButton>(w, sqlServer ? "Option1(0)" : "Option1(1)"),
                          Qt::LeftButton, {}, QPoint(4, 6));
    }

    // The window whose result label the hook reads; null outside test().
    QWidget* watched = nullptr;
    // One label text per message box, in order; tests that run several rounds clear it between
    // them.
    std::vector<std::string> resultAtMessage;
};

// ---- loading -------------------------------------------------------------------------------

TEST_F(SettingsDatabase, LoadingFillsTheBoxesFromTheStoredValuesOrTheDefaults) {
    struct Case {
        const char* form;
        std::string ini;
        std::string server;
        std::string path; // "" in A's hidden box
    };
    const std::string home = programFolder();
    // Varden defaults its server to "localhost" and leaves the path empty even when EXCELFILEPATH
    // is stored. Brenvo, ZELT and Vantor default the server to "(local)". A value of "0" or only
    // blanks counts as missing: DBSERVERIP=0 gives "localhost", EXCELFILEPATH=0 gives the program
    // folder. Only Vantor shows a stored path.
    const Case cases[] = {
        {"frmConfig_Varden", "", "localhost", ""},
        {"frmConfig_Varden", "[VARDEN]\r\nDBSERVERIP=0\r\nEXCELFILEPATH=/x/\r\n", "localhost", ""},
        {"frmConfig_Varden", "[VARDEN]\r\nDBSERVERIP=127.0.0.1\r\n", "127.0.0.1", ""},
        {"frmConfig_Brenvo", "", "(local)", home},
        {"frmConfig_Brenvo", "[BRENVO]\r\nDBSERVERIP=  \r\nEXCELFILEPATH=0\r\n", "(local)", home},
        {"frmConfig_ZELT", "[ZELT]\r\nDBSERVERIP=pos-db\\SQLEXPRESS\r\n", "pos-db\\SQLEXPRESS",
         home},
        {"frmConfig_Vantor", "", "(local)", home},
        {"frmConfig_Vantor", "[VANTOR]\r\nDBSERVERIP=10.0.0.5\r\nEXCELFILEPATH=/data/pos/\r\n",
         "10.0.0.5", "/data/pos/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.ini);
        // The INI is written before open() because the form reads it on load. unload() at the end
        // makes the next case build a new window instead of getting the loaded one back.
        folder.writeFile("Tolvex.INI", c.ini);
        auto* w = open(c.form);
        EXPECT_EQ(text(w, "txtIP"), c.server);
        EXPECT_EQ(text(w, "txtPath"), c.path);
        EXPECT_EQ(text(w, "lblResult"), "");
        unload(c.form);
    }
}

TEST_F(SettingsDatabase, ProductBOpensInTheStoredKind) {
    struct Case {
        const char* stored; // nullptr: missing
        bool sqlServer;
    };
    // "true" in any case selects SQL Server; anything else selects MDB, including a missing key,
    // "yes" and "0".
    const Case cases[] = {{"True", true},   {"true", true}, {"TRUE", true}, {"False", false},
                          {nullptr, false}, {"yes", false}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        folder.writeFile("Tolvex.INI",
                         c.stored ? std::string("[LUMORAPOS]\r\nDB_KIND=") + c.stored + "\r\n"
                                  : "");
        auto* w = open("frmConfig_LumoraPos");
        EXPECT_EQ(child<QRadioButton>(w, "Option1(0)")->isChecked(), c.sqlServer);
        EXPECT_EQ(child<QRadioButton>(w, "Option1(1)")->isChecked(), !c.sqlServer);
        EXPECT_EQ(text(w, "lblPath"), c.sqlServer ? "DB서버IP" : "DB파일경로");
        EXPECT_EQ(text(w, "lblNotice"),
                  c.sqlServer ? "이 컴퓨터가 DB서버일경우 (local)이나 127.0.0.1로 입력해야 합니다."
                              : "DB파일경로를 입력해 주세요.");
        auto* notice = child<QLabel>(w, "lblNotice");
        // The notice label must be wide enough to show its whole text in either kind.
        EXPECT_GE(notice->width(), notice->fontMetrics().horizontalAdvance(notice->text()));
        // The file button and the MDB password controls are hidden only in the SQL Server kind.
        for (const char* name :
             {"cmdPath", "txtMDB_PWD", "lblMDB_PWD", "lblMDB_PWD1", "shaMDB_PWD"})
            EXPECT_EQ(child<QWidget>(w, name)->isHidden(), c.sqlServer) << name;
        // Whatever the kind, the path defaults to the program folder, the server to "(local)" and
        // the password to empty. The hint shows 4827 when the site file sets no default, as the
        // next test shows.
        EXPECT_EQ(text(w, "txtPath"), programFolder());
        EXPECT_EQ(text(w, "txtIP"), "(local)");
        EXPECT_EQ(text(w, "txtMDB_PWD"), "");
        EXPECT_EQ(text(w, "lblMDB_PWD1"), "기본암호(4827)");
        unload("frmConfig_LumoraPos");
    }
}

TEST_F(SettingsDatabase, ProductBShowsItsStoredPasswordAndTheDefaultAsHint) {
    // Replaces the site file from SetUp with one that also sets DEFAULT_MDBPASSWORD, which feeds
    // the hint label. The stored MDBPASSWORD is in the form ProtectMdbPassword gives.
    writeSite("[LUMORAPOS]\r\nDEFAULT_MDBPASSWORD=9911\r\n");
    folder.writeFile("Tolvex.INI", "[LUMORAPOS]\r\nDBFILEPATH=/pos/shop.mdb\r\nDBSERVERIP=srv\r\n"
                                   "MDBPASSWORD=" +
                                       ProtectMdbPassword("jetpw") + "\r\n");
    auto* w = open("frmConfig_LumoraPos");
    EXPECT_EQ(text(w, "txtPath"), "/pos/shop.mdb");
    EXPECT_EQ(text(w, "txtIP"), "srv");
    // The box holds the unprotected value; the masked display shows one asterisk per character,
    // five for "jetpw".
    EXPECT_EQ(text(w, "txtMDB_PWD"), "jetpw");
    EXPECT_EQ(child<QLineEdit>(w, "txtMDB_PWD")->displayText(), "*****");
    EXPECT_EQ(text(w, "lblMDB_PWD1"), "기본암호(9911)");
}

TEST_F(SettingsDatabase, SwitchingTheKindKeepsTheBoxesAndStoresNothing) {
    auto* w = openShown("frmConfig_LumoraPos");
    setBox(w, "txtPath", "/pos/shop.mdb");
    setBox(w, "txtMDB_PWD", "jetpw");
    // Switching the kind only changes what is shown and the path label; the values typed before
    // stay, and the INI stays empty because nothing is written until a save.
    selectKind(w, true);
    EXPECT_TRUE(child<QRadioButton>(w, "Option1(0)")->isChecked());
    EXPECT_EQ(text(w, "lblPath"), "DB서버IP");
    EXPECT_TRUE(child<QWidget>(w, "cmdPath")->isHidden());
    EXPECT_TRUE(child<QWidget>(w, "txtMDB_PWD")->isHidden());
    selectKind(w, false);
    EXPECT_FALSE(child<QWidget>(w, "txtMDB_PWD")->isHidden());
    EXPECT_EQ(text(w, "txtPath"), "/pos/shop.mdb");
    EXPECT_EQ(text(w, "txtMDB_PWD"), "jetpw");
    EXPECT_EQ(ini(), "");
}

// ---- connection tests ----------------------------------------------------------------------

TEST_F(SettingsDatabase, ProductAReachesItsMySqlServerWithItsLogin) {
    // The login created here is the one the Varden window uses by default: only the server is
    // typed, and the connect succeeds.
    tt::MariaDbServer server;
    server.run(R"(
CREATE DATABASE hmiy;
CREATE USER 'sa'@'%' IDENTIFIED BY 'KOLAVIRN';
GRANT ALL ON hmiy.* TO 'sa'@'%';
)");
    auto* w = openShown("frmConfig_Varden");
    setBox(w, "txtIP", QString::fromStdString(server.host()));
    test(w);
    EXPECT_EQ(text(w, "lblResult"), "접속성공");
    EXPECT_EQ(messages(), 0u);
    // A successful test leaves a connection in PosConn.
    ASSERT_TRUE(PosConn);

    // A refused login: the box first, then the label.
    writeSite("[VARDEN]\r\nDB_PASSWORD=wrong-one\r\n");
    // The site file now carries a different DB_PASSWORD. The window uses it instead of its
    // default, so the server refuses the login.
    test(w);
    ASSERT_EQ(messages(), 1u);
    EXPECT_EQ(lastMessage(), "DB접속에 실패하였습니다.");
    EXPECT_EQ(folder.dialogs().messages[0].title, "접속실패");
    EXPECT_EQ(folder.dialogs().messages[0].icon, MsgIcon::Information);
    // The hook saw the earlier success text, so the label was still unchanged when the box came up
    // and was set to the failure text only afterwards.
    EXPECT_EQ(resultAtMessage, (std::vector<std::string>{"접속성공"}));
    EXPECT_EQ(text(w, "lblResult"), "접속실패");
    EXPECT_EQ(ini(), ""); // a test stores nothing
    expectNoSecretShownOrLogged();
    // The overriding password from the site file must not reach the log either.
    for (const auto& line : log())
        EXPECT_EQ(line.find("wrong-one"), std::string::npos) << line;
}

// A product window paired with the options its TDS double accepts; only the `password` field is
// changed below.
struct TdsCase {
    const char* form;
    tt::TdsDoubleOptions options;
};

std::vector<TdsCase> tdsCases() {
    return {
        {"frmConfig_Brenvo", {"admin", "pulan5302#", {"QuentaServer"}, "", "", 0, ""}},
        {"frmConfig_ZELT", {"sa", "mrob", {"ZELT"}, "", "", 0, ""}},
        {"frmConfig_Vantor", {"admin", "pulan5302#", {"vantor"}, "", "", 0, ""}},
        {"frmConfig_LumoraPos", {"admin", "pulan5302#", {"루모라포스XP"}, "", "", 0, ""}},
    };
}

TEST_F(SettingsDatabase, SqlServerProductsReachTheirDatabaseAndReportARefusedLogin) {
    for (TdsCase c : tdsCases()) {
        SCOPED_TRACE(c.form);
        // In SQL Server kind, product B takes its server name in txtPath; its txtIP lies outside
        // the client area.
        const bool b = std::string(c.form) == "frmConfig_LumoraPos";
        // The window has no port box, so the double listens on the default port.
        auto server = tt::TdsServerDouble::onDefaultPort(c.options);
        auto* w = openShown(c.form);
        if (b)
            selectKind(w, true);
        const char* box = b ? "txtPath" : "txtIP";
        setBox(w, box, QString::fromStdString(server->host()));
        test(w);
        EXPECT_EQ(text(w, "lblResult"), "접속성공");
        EXPECT_EQ(messages(), 0u);
        // The double's host is not one of the exact local names, so the test clears DbIsLocal.
        EXPECT_FALSE(DbIsLocal);
        bool loggedIn = false;
        // The double records what it received; at least one request must be a login.
        for (const auto& r : server->requests())
            loggedIn = loggedIn || r.kind == "login";
        EXPECT_TRUE(loggedIn);
        unload(c.form);

        // The same server with another password refuses the window's login.
        server.reset();
        c.options.password = "another";
        server = tt::TdsServerDouble::onDefaultPort(c.options);
        w = openShown(c.form);
        if (b)
            selectKind(w, true);
        setBox(w, box, QString::fromStdString(server->host()));
        // Cleared so that only the refused round's box and label text count.
        folder.dialogs().messages.clear();
        resultAtMessage.clear();
        test(w);
        ASSERT_EQ(messages(), 1u);
        EXPECT_EQ(lastMessage(), "DB접속에 실패하였습니다.");
        // The label was still empty in the freshly opened window when the box came up.
        EXPECT_EQ(resultAtMessage, (std::vector<std::string>{""}));
        EXPECT_EQ(text(w, "lblResult"), "접속실패");
        expectNoSecretShownOrLogged();
        unload(c.form);
        // Cleared again so the next product starts from no recorded boxes.
        folder.dialogs().messages.clear();
        resultAtMessage.clear();
    }
}

TEST_F(SettingsDatabase, AnEmptyServerBoxIsTestedAsTheDefaultServer) {
    auto* w = openShown("frmConfig_Brenvo");
    // A server box of only blanks is replaced by "(local)" before connecting. The box is rewritten
    // and DbIsLocal set, and the connect is expected to fail.
    setBox(w, "txtIP", "   ");
    test(w);
    EXPECT_EQ(text(w, "txtIP"), "(local)");
    EXPECT_TRUE(DbIsLocal);
    EXPECT_EQ(text(w, "lblResult"), "접속실패");

    auto* b = openShown("frmConfig_LumoraPos");
    selectKind(b, true);
    // Product B in SQL Server kind treats an empty txtPath the same way.
    setBox(b, "txtPath", "");
    test(b);
    EXPECT_EQ(text(b, "txtPath"), "(local)");
    EXPECT_TRUE(DbIsLocal);
}

TEST_F(SettingsDatabase, OnlyTheExactLocalNamesCountAsThisComputer) {
    const std::pair<const char*, bool> cases[] = {{" (local)", true},  {"127.0.0.1 ", true},
                                                  {"(LOCAL)", false},  {"localhost", false},
                                                  {"(local)x", false}, {"127.0.0.2", false}};
    auto* w = openShown("frmConfig_ZELT");
    for (const auto& [server, local] : cases) {
        // Preset to the opposite of the expected result, so each case proves that test() writes
        // the flag.
        DbIsLocal = !local;
        setBox(w, "txtIP", server);
        test(w);
        EXPECT_EQ(DbIsLocal, local) << server;
        EXPECT_EQ(text(w, "txtIP"), server); // the box keeps its blanks
    }
}

TEST_F(SettingsDatabase, ProductBOpensItsAccessFileWithTheRightPasswordOnly) {
    const std::string locked = tt::writeJetFile(folder.path(), "locked.mdb", accessFile("jetpw"));
    const std::string open_ = tt::writeJetFile(folder.path(), "open.mdb", accessFile(""));
    struct Case {
        std::string file;
        const char* password;
        bool opens;
    };
    // " jetpw " opens the locked file, so the typed password is trimmed. A wrong or empty
    // password, a missing file and an empty path each fail with one message box.
    const Case cases[] = {
        {locked, " jetpw ", true},
        {locked, "wrong", false},
        {locked, "", false},
        {open_, "", true},
        {folder.file("gone.mdb"), "", false},
        {"", "", false},
    };
    auto* w = openShown("frmConfig_LumoraPos");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " / " + c.password);
        folder.dialogs().messages.clear();
        setBox(w, "txtPath", QString::fromStdString(c.file));
        setBox(w, "txtMDB_PWD", c.password);
        test(w);
        EXPECT_EQ(text(w, "lblResult"), c.opens ? "접속성공" : "접속실패");
        EXPECT_EQ(messages(), c.opens ? 0u : 1u);
        // Unlike the server box, an empty path stays empty when tested.
        EXPECT_EQ(text(w, "txtPath"), c.file); // an empty path gets no default
    }
    expectNoSecretShownOrLogged();
}

// ---- dialogs -------------------------------------------------------------------------------

TEST_F(SettingsDatabase, TheFolderDialogGivesTheChosenFilesFolder) {
    folder.writeFile("Tolvex.INI", "[VANTOR]\r\nEXCELFILEPATH=/old/\r\n");
    auto* w = openShown("frmConfig_Vantor");
    // One answer per click: a file, a file in a folder whose name contains the file's name, then
    // nullopt for Cancel.
    folder.dialogs().openFileAnswers = {"/data/pos/members.xls", "/data/members.xls.d/members.xls",
                                        std::nullopt};
    click(w, "cmdPath");
    ASSERT_EQ(folder.dialogs().openFiles.size(), 1u);
    const OpenFileRequest& asked = folder.dialogs().openFiles[0];
    EXPECT_EQ(asked.title, "Excel파일참조 경로선택");
    EXPECT_EQ(asked.filter, "All Files (*.*)|*.*|Excel 97-2003 Files(*.xls)|*.xls|Excel 2007 "
                            "Files(*.xlsx)|*.xlsx");
    EXPECT_EQ(asked.filterIndex, 2);
    EXPECT_EQ(asked.initialFolder, programFolder());
    EXPECT_TRUE(asked.cancelError);
    // The box gets the chosen file's folder with a trailing slash: "/data/pos/members.xls" becomes
    // "/data/pos/".
    EXPECT_EQ(text(w, "txtPath"), "/data/pos/");
    // A folder whose name holds the file's name keeps it.
    click(w, "cmdPath");
    // The name is cut at the last separator, not where it first occurs, so the ".xls.d" folder
    // stays whole.
    EXPECT_EQ(text(w, "txtPath"), "/data/members.xls.d/");
    click(w, "cmdPath"); // Cancel
    // Cancel sets the box to the program folder rather than keeping the earlier choice.
    EXPECT_EQ(text(w, "txtPath"), programFolder());
    // Choosing a folder stores nothing; the INI still has the old value.
    EXPECT_TRUE(inIni("EXCELFILEPATH=/old/"));
    EXPECT_EQ(messages(), 0u);
}

TEST_F(SettingsDatabase, ProductBsFileDialogStartsInTheHomeFolder) {
    auto* w = openShown("frmConfig_LumoraPos");
    // Two answers: a file, then nullopt for Cancel.
    folder.dialogs().openFileAnswers = {"/pos/shop.mdb", std::nullopt};
    click(w, "cmdPath");
    ASSERT_EQ(folder.dialogs().openFiles.size(), 1u);
    const OpenFileRequest& asked = folder.dialogs().openFiles[0];
    EXPECT_EQ(asked.title, "DB파일열기");
    EXPECT_EQ(asked.filter, "All Files (*.*)|*.*|Excel 97-2003 Files(*.MDB)|*.MDB|");
    EXPECT_EQ(asked.filterIndex, 2);
    EXPECT_EQ(asked.initialFolder, userHomeFolder());
    EXPECT_TRUE(asked.cancelError);
    // Unlike Vantor's folder dialog, B's box keeps the full file path.
    EXPECT_EQ(text(w, "txtPath"), "/pos/shop.mdb");
    click(w, "cmdPath");
    // Cancel again resets the box to the program folder, which the test then fails to open as a
    // database.
    EXPECT_EQ(text(w, "txtPath"), programFolder());
    // The program folder is no database file.
    test(w);
    EXPECT_EQ(text(w, "lblResult"), "접속실패");
    EXPECT_EQ(ini(), "");
}

// ---- saves ---------------------------------------------------------------------------------

TEST_F(SettingsDatabase, SavesStoreTheBoxesWithTheirDefaults) {
    struct Case {
        const char* form;
        const char* section;
        const char* server; // typed
        std::string storedPath;
        const char* storedServer;
    };
    const std::string home = programFolder();
    const Case cases[] = {
        {"frmConfig_Varden", "VARDEN", "", home, "localhost"},
        {"frmConfig_Varden", "VARDEN", " 10.1.1.1 ", home, "10.1.1.1"},
        {"frmConfig_Brenvo", "BRENVO", "", home, "(local)"},
        {"frmConfig_ZELT", "ZELT", "srv\\SQL", home, "srv\\SQL"},
        {"frmConfig_Vantor", "VANTOR", "", home, "(local)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " '" + c.server + "'");
        folder.writeFile("Tolvex.INI", "");
        folder.dialogs().messages.clear();
        auto* w = openShown(c.form);
        setBox(w, "txtIP", c.server);
        setBox(w, "txtPath", "");
        click(w, "cmdSave");
        ASSERT_EQ(messages(), 1u);
        EXPECT_EQ(lastMessage(), "데이터베이스 연결설정 정보 저장 성공.");
        EXPECT_EQ(folder.dialogs().messages[0].title, "저장성공");
        EXPECT_EQ(ini(), std::string("[") + c.section + "]\r\nEXCELFILEPATH=" + c.storedPath +
                             "\r\nDBSERVERIP=" + c.storedServer + "\r\n");
        // The boxes keep the defaults they were given.
        EXPECT_EQ(text(w, "txtPath"), c.storedPath);
        // Only an empty server box is rewritten with the default; a typed value is left as typed
        // in the box.
        if (!*c.server) {
            EXPECT_EQ(text(w, "txtIP"), c.storedServer);
        }
        unload(c.form);
    }
}

TEST_F(SettingsDatabase, ProductAWritesTheProgramFolderAsItsWorkbookFolderEveryTime) {
    // Varden ignores the stored /elsewhere/ and writes the program folder, while keeping the
    // stored server.
    folder.writeFile("Tolvex.INI", "[VARDEN]\r\nEXCELFILEPATH=/elsewhere/\r\nDBSERVERIP=db\r\n");
    auto* w = openShown("frmConfig_Varden");
    click(w, "cmdSave");
    EXPECT_TRUE(inIni("EXCELFILEPATH=" + programFolder()));
    EXPECT_TRUE(inIni("DBSERVERIP=db"));
}

TEST_F(SettingsDatabase, ProductBSavesItsKindPathProtectedPasswordAndServer) {
    auto* w = openShown("frmConfig_LumoraPos"); // MDB kind, nothing stored
    setBox(w, "txtPath", "");
    setBox(w, "txtMDB_PWD", " jetpw ");
    click(w, "cmdSave");
    EXPECT_EQ(lastMessage(), "데이터베이스 연결설정 정보 저장 성공.");
    // The section must begin with DB_KIND=False and DBFILEPATH set to the program folder, followed
    // by MDBPASSWORD in protected form; the plain text must appear nowhere in the file.
    const std::string saved = ini();
    EXPECT_EQ(saved.find("jetpw"), std::string::npos) << saved;
    EXPECT_EQ(saved.rfind("[LUMORAPOS]\r\nDB_KIND=False\r\nDBFILEPATH=" + programFolder() +
                              "\r\nMDBPASSWORD=",
                          0),
              0u)
        << saved;
    EXPECT_TRUE(inIni("DBSERVERIP=(local)"));
    EXPECT_EQ(text(w, "txtPath"), programFolder());
    unload("frmConfig_LumoraPos");

    // Loaded again: the same kind, the password taken out of its protected form.
    w = openShown("frmConfig_LumoraPos");
    // The reload shows the MDB kind and the password trimmed and unprotected.
    EXPECT_TRUE(child<QRadioButton>(w, "Option1(1)")->isChecked());
    EXPECT_EQ(text(w, "txtMDB_PWD"), "jetpw");
    // In SQL Server kind the empty path box is saved as "(local)" under DBFILEPATH, and an empty
    // password is saved as an empty MDBPASSWORD.
    selectKind(w, true);
    setBox(w, "txtPath", "");
    setBox(w, "txtMDB_PWD", "");
    click(w, "cmdSave");
    EXPECT_TRUE(inIni("DB_KIND=True"));
    EXPECT_TRUE(inIni("DBFILEPATH=(local)"));
    EXPECT_TRUE(inIni("MDBPASSWORD="));
    EXPECT_EQ(text(w, "txtPath"), "(local)");
    unload("frmConfig_LumoraPos");

    // An empty stored password reads as none; saving right after opening keeps the kind.
    w = openShown("frmConfig_LumoraPos");
    // The empty stored password gives an empty box. Saving straight away keeps DB_KIND=True, so
    // the kind shown on open is what gets saved.
    EXPECT_EQ(text(w, "txtMDB_PWD"), "");
    EXPECT_TRUE(child<QRadioButton>(w, "Option1(0)")->isChecked());
    click(w, "cmdSave");
    EXPECT_TRUE(inIni("DB_KIND=True"));
}

TEST_F(SettingsDatabase, ALegacyPlainMdbPasswordStillOpensTheFile) {
    const std::string locked = tt::writeJetFile(folder.path(), "locked.mdb", accessFile("jetpw"));
    // MDBPASSWORD is stored here as plain text, not in the protected form.
    folder.writeFile("Tolvex.INI", "[LUMORAPOS]\r\nDB_KIND=False\r\nDBFILEPATH=" + locked +
                                       "\r\nMDBPASSWORD=jetpw\r\n");
    auto* w = openShown("frmConfig_LumoraPos");
    EXPECT_EQ(text(w, "txtMDB_PWD"), "jetpw");
    test(w);
    EXPECT_EQ(text(w, "lblResult"), "접속성공");
    // Saved again, it is protected.
    click(w, "cmdSave");
    EXPECT_EQ(ini().find("jetpw"), std::string::npos) << ini();
    EXPECT_EQ(UnprotectMdbPassword(IniFile_WR("LUMORAPOS", "MDBPASSWORD", "", "R")), "jetpw");
}

} // namespace
