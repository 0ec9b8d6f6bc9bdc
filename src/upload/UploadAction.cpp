#include "UploadWindow.h"

#include "CurrentError.h"
#include "Dialogs.h"
#include "DoEvents.h"
#include "ErrorNumbers.h"
#include "InstallSettings.h"
#include "MemberQuery.h"
#include "NumberText.h"
#include "ObjPrgBar.h"
#include "PictureButton.h"
#include "PictureCheckBox.h"
#include "PosConnection.h"
#include "ProtectedText.h"
#include "StartFolder.h"
#include "Trim.h"
#include "basDatabase.h"
#include "basEnvironment.h"
#include "modMerrowSoap.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <exception>
#include <new>
#include <stdexcept>

// The upload button of every upload window: one flow, with the products' own settings,
// connectors and database names.

namespace tolvex::upload {

namespace {

// The error that cancelling an Open-file dialog raises when the caller asks for it.
struct CancelError : NumberedError {
    CancelError() : NumberedError(errors::kCancelSelected, "Cancel was selected.") {}
};

const char* const kDefaultGroup = "기본그룹";

std::string resultLine(std::int64_t accepted, std::int64_t refused) {
    return "유효 UPLOAD회원자료    성공: " + formatCount(accepted) +
           "명 / 실패 : " + formatCount(refused) + "명";
}

void info(const char* text, const char* title) {
    showMessage(text, title, MsgIcon::Information);
}

} // namespace

bool UploadWindow::xml_Member(XmlDocumentPtr& document, std::int32_t& count, bool useStagingTable) {
    return upload::xml_Member(
        memberQuery(product_.product, searchConditions(), bUseSqlServer_, useStagingTable),
        document, count);
}

bool UploadWindow::connectPos() {
    const std::string section(product_.iniSection);
    const std::string database(product_.database);
    const std::string defaultServer(product_.defaultServer);
    const DbLogin login = dbLogin(section);
    std::string server = IniFile_WR(section, std::string(product_.serverKey), "", "R");
    // A missing value reads as "0"; B takes that as it was read, and a blank MDB file path
    // stays blank.
    const bool filePath = product_.connector == ConnectorKind::SqlServerOrAccess && !bUseSqlServer_;
    const std::string t = trimmed(server);
    if ((t.empty() && !filePath) || (t == "0" && product_.missingServerIsDefault))
        server = defaultServer;
    if (product_.connector != ConnectorKind::SqlServerOrAccess)
        cmdUpload->setEnabled(false);

    switch (product_.connector) {
    case ConnectorKind::MySql:
        return DataBase_ConnectMySql(server, database, login.user, login.password);
    case ConnectorKind::SqlServer:
        DbIsLocal = product_.serverNamesCanBeLocal && isLocalServerText(server);
        return DataBase_Connect(server, database, login.user, login.password, DbIsLocal);
    case ConnectorKind::SqlServerOrAccess:
        return connectSqlServerOrAccess(server, database, login);
    }
    return false;
}

bool UploadWindow::connectSqlServerOrAccess(std::string target, const std::string& database,
                                            const DbLogin& login) {
    const std::string section(product_.iniSection);
    const std::string storedPassword = IniFile_WR(section, "MDBPASSWORD", "", "R");
    const std::string mdbPassword =
        trimmed(storedPassword).empty() || trimmed(storedPassword) == "0"
            ? std::string()
            : UnprotectMdbPassword(storedPassword);
    bool connected = false;
    if (bUseSqlServer_) {
        DbIsLocal = product_.serverNamesCanBeLocal && isLocalServerText(target);
        connected = DataBase_Connect1(target, database, login.user, login.password, DbIsLocal);
    } else {
        connected = DataBase_ConnectMdb(target, "", mdbPassword);
        if (!connected) {
            OpenFileRequest request;
            request.title = "DB파일열기";
            request.filter = "All Files (*.*)|*.*|Excel 97-2003 Files(*.MDB)|*.MDB|";
            request.filterIndex = 2;
            request.initialFolder = localStartFolder("C:\\");
            request.cancelError = true;
            const auto chosen = dialogs().openFile(request);
            if (!chosen)
                throw CancelError();
            target = *chosen;
            connected = DataBase_ConnectMdb(target, "", mdbPassword);
        }
    }
    if (connected)
        IniFile_WR(section, std::string(product_.serverKey), target, "W");
    return connected;
}

void UploadWindow::cmdUpload_Click() {
    QPointer<UploadWindow> self(this);
    const PosProduct& product = product_;
    try {
        if (product.hasWorkbookMode)
            IniFile_WR(std::string(product.iniSection), "ENCRYPTION", chkVer->tag().toStdString(),
                       "W");
        if (product.connector == ConnectorKind::SqlServerOrAccess)
            cmdUpload->setEnabled(false);

        if (!connectPos()) {
            info("DB접속에 실패하였습니다.", "접속실패");
            cmdUpload->setEnabled(true);
            return;
        }

        if (workbookModeOn() && !runWorkbookSteps())
            return;

        XmlDocumentPtr document;
        std::int32_t count = 0;
        // Read again: a click during the fill counts for this query.
        if (!xml_Member(document, count, workbookModeOn())) {
            info("Tolvex 주소록 XML자료 생성중 발생한 오류 입니다.", "XML생성오류");
            cmdUpload->setEnabled(true);
            return;
        }

        lblMessage0->setText(
            QString::fromStdString("유효회원검색결과 : " + formatCount(count) + "명"));
        lblMessage1->setText(
            QStringLiteral("Tolvex 주소록 전송중........        잠시만기다려 주세요...."));
        DoEvents();
        if (!self)
            return;

        if (count <= 0)
            lblMessage1->setText(QString::fromStdString(resultLine(0, 0)));
        else
            uploadMembers(document);
        // Ending the splash lets window messages through; the window may be gone by now.
        if (self)
            cmdUpload->setEnabled(true);
    } catch (...) {
        const ErrorInfo error = currentError();
        ObjPrgBar(false);
        Error_Log(error.number, "cmdUpload_Click", "", error.description);
        if (self)
            cmdUpload->setEnabled(true);
        if (product.hasWorkbookMode)
            info("엑셀파일 처리중 발생한 오류 입니다.", "Excel불러오기오류");
        else
            info("데이터 업로드중 발생한 오류 입니다.", "업로드오류");
    }
}

void UploadWindow::uploadMembers(const XmlDocumentPtr& document) {
    ObjPrgBar(true);
    const std::string typed = txtGroupName->text().toStdString();
    const std::string group = trimmed(typed).empty() ? std::string(kDefaultGroup) : typed;
    std::int32_t first = 0, second = 0, accepted = 0, refused = 0, third = 0;
    std::string resultCode;
    if (UploadData_Execute(document, group, first, second, accepted, refused, third, resultCode)) {
        lblMessage1->setText(QString::fromStdString(resultLine(accepted, refused)));
    } else if (resultCode == "B5310") {
        lblMessage1->setText(QStringLiteral("주소록업로드 - 주소록 그룹이름 중복 에러"));
        info("주소록 그룹이름이 중복되었습니다. 그룹이름을 바꾸어서 시도해 주세요.",
             "그룹이름 중복 에러");
    } else {
        lblMessage1->setText(QStringLiteral("Tolvex 주소록자료 전송 실패"));
    }
    ObjPrgBar(false);
}

} // namespace tolvex::upload
