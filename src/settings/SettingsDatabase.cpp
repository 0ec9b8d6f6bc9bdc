// The database half of the settings windows: loading, connection test, folder and file
// dialogs, save, and product B's database kind.
#include "settings/SettingsWindow.h"

#include "core/InstallSettings.h"
#include "core/ProtectedText.h"
#include "core/basEnvironment.h"
#include "forms/PictureButton.h"
#include "forms/Shape.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/jet/MdbFileDialog.h"
#include "settings/SettingsControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <filesystem>

namespace tolvex::settings {

using namespace tolvex::forms;

namespace {

// The answer IniFile_WR's read is treated as giving when no value is stored. readOr replaces it
// with a caller-chosen default.
const char* const kMissing = "0";

void info(const char* text, const char* title) {
    showMessage(text, title, MsgIcon::Information);
}

} // namespace

// Null-checked because the option buttons exist only for the product with a kind choice. For the
// other products this always answers false.
bool SettingsWindow::sqlServerKindSelected() const {
    return Option1_0 && Option1_0->isChecked();
}

// The kind-choice product reads its file path, server, protected file password and kind. The other
// products read the workbook folder (except MySQL) and the server.
void SettingsWindow::loadDatabaseSettings() {
    const std::string section(product_.iniSection);
    auto read = [&section](const char* key) { return IniFile_WR(section, key, "", "R"); };
    auto readOr = [&read](const char* key, const std::string& missing) {
        const std::string value = read(key);
        return value == kMissing ? missing : value;
    };
    auto readServer = [&] {
        // A stored empty server and a missing one both end as the product's default server.
        setText(txtIP, readOr("DBSERVERIP", ""));
        if (isBlank(txtIP))
            setText(txtIP, std::string(product_.defaultServer));
    };

    if (hasKindChoice()) {
        setText(txtPath, readOr("DBFILEPATH", programFolder()));
        readServer();
        const std::string stored = read("MDBPASSWORD");
        // A missing password leaves the box empty. A stored one is unprotected before it is shown.
        setText(txtMDB_PWD, stored == kMissing ? std::string() : UnprotectMdbPassword(stored));
        // "True", "TRUE" and "true" all select server kind. Any other value, including a missing
        // one, selects file kind.
        const bool sqlServer =
            QString::fromStdString(read("DB_KIND")).toUpper() == QLatin1String("TRUE");
        (sqlServer ? Option1_0 : Option1_1)->setChecked(true);
        // setChecked does not emit clicked, so the handler is called directly to update the labels
        // and the file-password controls.
        Option1_Click();
        return;
    }
    if (!isMySql())
        setText(txtPath, readOr("EXCELFILEPATH", programFolder()));
    readServer();
}

void SettingsWindow::Option1_Click() {
    const bool sqlServer = Option1_0->isChecked();
    lblPath->setText(sqlServer ? QStringLiteral("DB서버IP") : QStringLiteral("DB파일경로"));
    setLabelText(lblNotice, sqlServer ? QStringLiteral("이 컴퓨터가 DB서버일경우 (local)이나 "
                                                       "127.0.0.1로 입력해야 합니다.")
                                      : QStringLiteral("DB파일경로를 입력해 주세요."));
    // Server kind hides the path button and the file-password controls, and file kind shows them.
    for (QWidget* w :
         std::initializer_list<QWidget*>{cmdPath, txtMDB_PWD, lblMDB_PWD, lblMDB_PWD1, shaMDB_PWD})
        w->setVisible(!sqlServer);
}

// The kind-choice product reads its target from txtPath in both kinds: a server name in server
// kind, a file path in file kind.
void SettingsWindow::cmdConn_Test_Click() {
    try {
        const std::string section(product_.iniSection);
        const std::string database(product_.database);
        bool connected = false;
        if (hasKindChoice()) {
            if (sqlServerKindSelected()) {
                if (isBlank(txtPath))
                    setText(txtPath, std::string(product_.defaultServer));
                // DbIsLocal is shared state set before connecting. It is true only when the
                // product allows local names and the text names the local machine.
                DbIsLocal = product_.serverNamesCanBeLocal && isLocalServerText(textOf(txtPath));
                const DbLogin login = dbLogin(section);
                connected = DataBase_Connect1(textOf(txtPath), database, login.user, login.password,
                                              DbIsLocal);
            } else {
                connected = DataBase_ConnectMdb(textOf(txtPath), "", trimmedText(txtMDB_PWD));
            }
        } else {
            if (isBlank(txtIP))
                setText(txtIP, std::string(product_.defaultServer));
            const DbLogin login = dbLogin(section);
            if (isMySql()) {
                connected =
                    DataBase_ConnectMySql(textOf(txtIP), database, login.user, login.password);
            } else {
                DbIsLocal = product_.serverNamesCanBeLocal && isLocalServerText(textOf(txtIP));
                connected = DataBase_Connect(textOf(txtIP), database, login.user, login.password,
                                             DbIsLocal);
            }
        }
        if (connected) {
            lblResult->setText(QStringLiteral("접속성공"));
        } else {
            info("DB접속에 실패하였습니다.", "접속실패");
            lblResult->setText(QStringLiteral("접속실패"));
        }
    } catch (const std::exception&) {
        info("DB접속테스트중 발생한 오류 입니다.", "접속실패");
    }
}

void SettingsWindow::cmdPath_Click() {
    try {
        if (hasKindChoice())
            cmdPathMdbFile();
        else
            cmdPathWorkbookFolder();
    } catch (const std::exception&) {
        // The box keeps its text.
    }
}

void SettingsWindow::cmdPathWorkbookFolder() {
    OpenFileRequest request;
    request.title = "Excel파일참조 경로선택";
    request.filter = "All Files (*.*)|*.*|Excel 97-2003 Files(*.xls)|*.xls|Excel 2007 "
                     "Files(*.xlsx)|*.xlsx";
    // Index 2 preselects the second filter pair, the .xls one.
    request.filterIndex = 2;
    request.cancelError = true;
    request.initialFolder = programFolder();
    const auto chosen = dialogs().openFile(request);
    // Cancel puts the program folder in the box instead of keeping the old text.
    if (!chosen) {
        setText(txtPath, programFolder());
        return;
    }
    // The folder itself: cutting the file's name out of the path would also cut it out of a
    // folder name that contains it.
    std::string folder = std::filesystem::path(*chosen).parent_path().string();
    // The folder always ends in a slash: choosing C:/data/members.xls gives C:/data/.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    setText(txtPath, folder);
}

void SettingsWindow::cmdPathMdbFile() {
    const auto chosen = dialogs().openFile(mdbFileRequest());
    // Cancel puts the program folder in the box.
    setText(txtPath, chosen ? *chosen : programFolder());
}

void SettingsWindow::cmdSave_Click() {
    try {
        const std::string section(product_.iniSection);
        auto write = [&section](const char* key, const std::string& value) {
            IniFile_WR(section, key, value, "W");
        };
        if (hasKindChoice()) {
            const bool sqlServer = sqlServerKindSelected();
            // A blank box is filled before saving, with the default server in server kind and the
            // program folder in file kind. The path key is therefore never written empty, and the
            // box shows what was saved.
            if (isBlank(txtPath))
                setText(txtPath, sqlServer ? std::string(product_.defaultServer) : programFolder());
            write("DB_KIND", sqlServer ? "True" : "False");
            write("DBFILEPATH", trimmedText(txtPath));
            const std::string password = trimmedText(txtMDB_PWD);
            // An empty password is stored empty. A nonempty one is stored only in protected form.
            write("MDBPASSWORD", password.empty() ? std::string() : ProtectMdbPassword(password));
            // For this product txtIP is the server box created below the visible window.
            write("DBSERVERIP", trimmedText(txtIP));
        } else {
            if (isBlank(txtPath))
                setText(txtPath, programFolder());
            write("EXCELFILEPATH", trimmedText(txtPath));
            if (isBlank(txtIP))
                setText(txtIP, std::string(product_.defaultServer));
            write("DBSERVERIP", trimmedText(txtIP));
        }
        info("데이터베이스 연결설정 정보 저장 성공.", "저장성공");
    } catch (const std::exception&) {
        info("데이터베이스 연결설정 정보 저장중 발생한 오류 입니다.", "저장실패");
    }
}

} // namespace tolvex::settings
