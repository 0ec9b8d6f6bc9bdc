// Draws each window of the program, in each variant and state worth seeing, into PNG files.
#include "SoapServiceDouble.h"
#include "TdsServerDouble.h"
#include "app/QtStartEnvironment.h"
#include "core/basEnvironment.h"
#include "core/enCryption.h"
#include "forms/FormRegistry.h"
#include "forms/PictureArray.h"
#include "forms/PictureButton.h"
#include "forms/PictureCheckBox.h"
#include "forms/Pictures.h"
#include "forms/ProductWindows.h"
#include "forms/QtPlatform.h"
#include "platform/Dialogs.h"
#include "platform/DoEvents.h"
#include "pos_sources/DataEngines.h"
#include "pos_sources/FileReaderProcess.h"
#include "pos_sources/jet/MdbFileDialog.h"
#include "service/SoapClient.h"
#include "service/modMerrowSoap.h"
#include "splash/SplashWindow.h"
#include "upload/DatePicker.h"
#include "upload/UploadWindow.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <xlsxwriter.h>

using tolvex::forms::FormRegistry;

namespace {

QString outputFolder;
int written = 0;
// The windows drawn so far: every registered window not among them is drawn at the end.
std::set<QString> drawnForms;

void save(QWidget* window, const QString& name) {
    QApplication::processEvents();
    const QString path = QDir(outputFolder).filePath(name + ".png");
    if (window->grab().save(path)) {
        ++written;
        std::printf("%s\n", qPrintable(path));
    } else {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    }
}

void writeIni(const QString& text) {
    QFile file(QString::fromStdString(tolvex::settingsFilePath()));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
}

void press(QWidget* target) {
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
}

// Shows a window from the registry, lets the caller set a state, saves it, unloads it.
void shot(const QString& form, const QString& name,
          const std::function<void(QWidget*)>& prepare = {}) {
    QWidget* window = FormRegistry::instance().form(form);
    if (!window) {
        std::fprintf(stderr, "no window %s\n", qPrintable(form));
        return;
    }
    drawnForms.insert(form);
    window->show();
    QApplication::processEvents();
    if (prepare)
        prepare(window);
    if (!name.isEmpty())
        save(window, name);
    FormRegistry::instance().unload(form);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the fill's workbook dialog with the written workbook, and every message box with OK.
class WorkbookAnswer final : public tolvex::DialogsPort {
public:
    explicit WorkbookAnswer(std::string file) : file_(std::move(file)) {}
    tolvex::MsgResult messageBox(const tolvex::MessageBoxRequest&) override {
        return tolvex::MsgResult::Ok;
    }
    std::optional<std::string> inputBox(const tolvex::InputBoxRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> openFile(const tolvex::OpenFileRequest&) override { return file_; }

private:
    std::string file_;
};

// Product E's window in the middle of a workbook fill of 1,234 rows, from a real upload
// against the SQL Server double: saved when the fill reaches each row in `rows`.
void fillShots(const std::vector<std::pair<int, QString>>& rows) {
    namespace tt = tolvex::testing;
    tt::TdsDoubleOptions options;
    options.setupSql = "CREATE TABLE MEMBER (mem_code int NULL, mem_cel char(20) NULL, mem_name "
                       "char(20) NULL, mem_point int NULL, mem_pointsum int NULL, mem_rdate "
                       "datetime NULL, mem_hdate datetime NULL, mem_apply int NULL, mem_status "
                       "smallint NULL)";
    auto server = tt::TdsServerDouble::onDefaultPort(options);
    const QString folder = QDir(qEnvironmentVariable("TOLVEX_HOME")).filePath("exports");
    QDir().mkpath(folder);
    // The shop's export: the name in the third column, the number in the eighth.
    const std::string file = QDir(folder).filePath("members.xlsx").toStdString();
    lxw_workbook* book = workbook_new(file.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "회원목록");
    const char* header[] = {"번호", "회원코드", "성명", "성별",
                            "비율", "전화번호", "주소", "휴대전화"};
    for (lxw_col_t c = 0; c < 8; ++c)
        worksheet_write_string(sheet, 0, c, header[c], nullptr);
    for (lxw_row_t r = 1; r <= 1234; ++r) {
        worksheet_write_number(sheet, r, 0, r, nullptr);
        worksheet_write_string(sheet, r, 2, "회원", nullptr);
        worksheet_write_string(sheet, r, 7, ("0107000" + std::to_string(1000 + r)).c_str(),
                               nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR) {
        std::fprintf(stderr, "could not write %s\n", file.c_str());
        return;
    }
    writeIni(QStringLiteral("[VANTOR]\r\nDBSERVERIP=%1\r\nENCRYPTION=1\r\nEXCELFILEPATH=%2\r\n")
                 .arg(QString::fromStdString(server->host()), folder));
    WorkbookAnswer answers(file);
    tolvex::setDialogs(&answers);
    shot("frmTolvex_Upload", "", [&rows](QWidget* w) {
        int row = 0;
        tolvex::setDoEventsHook([w, &row, &rows] {
            ++row;
            for (const auto& [at, name] : rows)
                if (row == at)
                    save(w, name);
            QApplication::processEvents();
        });
        static_cast<tolvex::upload::UploadWindow*>(w)->cmdUpload_Click();
        tolvex::forms::installQtDoEvents();
    });
    tolvex::forms::installQtPorts();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("TOLVEX_HOME", QDir(home.path()).filePath("program").toLocal8Bit());
    qputenv("TOLVEX_CONFIG_DIR", QDir(home.path()).filePath("config").toLocal8Bit());
    QDir(home.path()).mkpath("program");
    QFile::link(QStringLiteral(TOLVEX_FILE_READER),
                QDir(home.path()).filePath("program/" + QString(tolvex::kFileReaderProgram)));
    QFile::link(QStringLiteral(TOLVEX_DATA_MODULE),
                QDir(home.path()).filePath("program/" + QString(tolvex::kDataModuleName)));
    QDir(home.path()).mkpath("config");

    QApplication app(argc, argv);
    outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(outputFolder);
    tolvex::forms::installQtPorts();
    tolvex::setSettingsFilePath(tolvex::defaultSettingsFilePath());
    tolvex::app::registerForms();

    // Sign-in window: the first start, then a stored account after a failed automatic sign-in.
    shot("frmLogin", "frmLogin-first-start");
    tolvex::enCryption crypt;
    tolvex::User_Password("SYSTEM", "WINAUTO", "1", "W");
    tolvex::User_Password("SYSTEM", "WINID", crypt.CodeEncryption("shop01"), "W");
    tolvex::User_Password("SYSTEM", "WINCLASS", crypt.CodeEncryption("secret1"), "W");
    shot("frmLogin", "frmLogin-stored-account");
    shot("frmLogin", "frmLogin-ok-pressed", [](QWidget* w) {
        press(w->findChild<tolvex::forms::PictureButton*>("OK"));
        press(w->findChild<tolvex::forms::PictureButton*>("cmdRegister"));
    });

    // The POS chooser, then with tile 3 held down.
    shot("MainForm", "MainForm");
    shot("MainForm", "MainForm-tile3-pressed",
         [](QWidget* w) { press(w->findChild<tolvex::forms::PictureButton*>("imgPos(3)")); });

    // The five upload windows as they load, and the states worth seeing.
    writeIni("[LUMORAPOS]\r\nDB_KIND=True\r\n[VANTOR]\r\nENCRYPTION=0\r\n");
    for (const auto& windows : tolvex::forms::productWindows())
        shot(windows.uploadWindow, windows.uploadWindow);
    writeIni("[VANTOR]\r\nENCRYPTION=1\r\n");
    shot("frmTolvex_Upload", "frmTolvex_Upload-workbook-mode");
    shot("frmTolvex_Upload_Brenvo", "frmTolvex_Upload_Brenvo-dates-on", [](QWidget* w) {
        for (const char* name : {"chkRDate", "chkHDate"})
            if (auto* box = w->findChild<tolvex::forms::PictureCheckBox*>(name))
                box->click();
        if (auto* box = w->findChild<QLineEdit*>("txtRemainPointF"))
            box->setText("1000");
        press(w->findChild<tolvex::forms::PictureButton*>("cmdUpload"));
    });
    // The bottom row held down, and the help picture window of the workbook notice.
    shot("frmTolvex_Upload", "frmTolvex_Upload-bottom-row-pressed", [](QWidget* w) {
        for (const char* name : {"cmdConfig", "cmdTolvex_Payment", "cmdDetail"})
            press(w->findChild<tolvex::forms::PictureButton*>(name));
    });
    shot("frmDescription", "frmDescription");
    // The fill at 46 %, at 86 % and at its last row.
    fillShots({{568, "frmTolvex_Upload-workbook-fill-46"},
               {1061, "frmTolvex_Upload-workbook-fill-86"},
               {1234, "frmTolvex_Upload-workbook-fill-100"}});

    // The five settings windows with nothing stored (product B opens in the MDB kind), B in the
    // SQL Server kind, and an account half after a successful sign-in test against the demo
    // service double.
    tolvex::User_Password("SYSTEM", "WINAUTO", "0", "W");
    tolvex::User_Password("SYSTEM", "WINID", "", "W");
    tolvex::User_Password("SYSTEM", "WINCLASS", "", "W");
    writeIni("");
    for (const auto& windows : tolvex::forms::productWindows())
        shot(windows.settingsWindow, windows.settingsWindow);
    writeIni("[LUMORAPOS]\r\nDB_KIND=True\r\nDBFILEPATH=192.168.0.10\r\n");
    shot("frmConfig_LumoraPos", "frmConfig_LumoraPos-sqlserver",
         [](QWidget* w) { press(w->findChild<tolvex::forms::PictureButton*>("cmdConn_Test")); });
    {
        tolvex::testing::SoapServiceDouble service;
        service.script([](tolvex::testing::SoapScript& s) {
            s.signInAnswers[{"shop01", "secret1"}] = "R1001|CERT-1";
        });
        QFile site(QDir(qEnvironmentVariable("TOLVEX_HOME")).filePath("TolvexSite.ini"));
        site.open(QIODevice::WriteOnly | QIODevice::Truncate);
        site.write(QStringLiteral("[SERVICE]\r\nSOAP_HOST=%1\r\n")
                       .arg(QString::fromStdString(service.hostSetting()))
                       .toUtf8());
        site.close();
        tolvex::Soap_Connect();
        tolvex::User_Password("SYSTEM", "WINIDSAV", "1", "W");
        tolvex::User_Password("SYSTEM", "WINCLASSSAV", "1", "W");
        tolvex::User_Password("SYSTEM", "WINID", crypt.CodeEncryption("shop01"), "W");
        tolvex::User_Password("SYSTEM", "WINCLASS", crypt.CodeEncryption("secret1"), "W");
        writeIni("[VANTOR]\r\nDBSERVERIP=192.168.0.20\r\nEXCELFILEPATH=/srv/pos/members/\r\n");
        shot("frmConfig_Vantor", "frmConfig_Vantor-account-tested", [](QWidget* w) {
            press(w->findChild<tolvex::forms::PictureButton*>("cmdTolvexSave"));
        });
        tolvex::soapClient().reset();
        site.remove();
    }

    // Every registered window not drawn above, as it loads: a new window is never left out.
    writeIni("");
    for (const QString& form : FormRegistry::instance().names())
        if (!drawnForms.contains(form))
            shot(form, form);

    // Message boxes as the Qt dialogs port draws them.
    auto grabModal = [](const QString& name) {
        QTimer::singleShot(0, [name] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            save(dialog, name);
            if (auto* box = qobject_cast<QDialog*>(dialog))
                box->done(0);
        });
    };
    grabModal("message-network-error");
    tolvex::showMessage("서버와 접속중 발생한 오류 입니다. 인터넷망을 확인하세요.", "네트워크오류",
                        tolvex::MsgIcon::Information);
    grabModal("message-tile4-notice");
    tolvex::showMessage("자동변환 준비중입니다.", tolvex::kProgramTitle, tolvex::MsgIcon::None);
    grabModal("message-sign-in-failed");
    tolvex::showMessage("로그인이 실패하였습니다. (회원인증 - 실패)", "회원인증",
                        tolvex::MsgIcon::Information);
    grabModal("input-masked");
    tolvex::dialogs().inputBox({"관리자 코드를 입력하세요.", "관리자", "", true});
    grabModal("open-file-dialog");
    tolvex::dialogs().openFile(tolvex::mdbFileRequest());

    // The date pickers' drop-down calendar.
    {
        tolvex::upload::DatePicker picker;
        picker.setDate(QDate(2026, 12, 16));
        QCalendarWidget* calendar = picker.calendarWidget();
        calendar->setSelectedDate(picker.date());
        calendar->resize(calendar->sizeHint());
        save(calendar, "date-picker-calendar");
    }

    tolvex::splash::SplashWindow splash;
    splash.show();
    save(&splash, "qarin_LoadingEx");

    // Every picture on its own, at its size.
    const QString windowsFolder = outputFolder;
    outputFolder = QDir(windowsFolder).filePath("pictures");
    QDir().mkpath(outputFolder);
    for (const QString& name : tolvex::forms::pictureNames()) {
        const QPixmap pixmap = tolvex::forms::picture(name);
        if (pixmap.save(QDir(outputFolder).filePath(name + ".png")))
            ++written;
    }

    std::printf("%d pictures written\n", written);
    return written > 0 ? 0 : 1;
}
