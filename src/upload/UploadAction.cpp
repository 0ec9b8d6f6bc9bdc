#include "UploadWindow.h"

#include "Dialogs.h"
#include "DoEvents.h"
#include "InstallSettings.h"
#include "MemberQuery.h"
#include "NumberText.h"
#include "ObjPrgBar.h"
#include "PictureButton.h"
#include "PictureCheckBox.h"
#include "PosConnection.h"
#include "ProtectedText.h"
#include "StartFolder.h"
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
struct CancelError : std::runtime_error {
    CancelError() : std::runtime_error("Cancel was selected.") {}
    static constexpr long kNumber = 32755;
};

const char* const kDefaultGroup = "기본그룹";

std::string trimmed(const std::string& text) {
    const auto b = text.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

// A server read as "0" (missing) or blank means this computer.
std::string serverOrDefault(const std::string& read, const char* fallback) {
    const std::string t = trimmed(read);
    return t.empty() || t == "0" ? fallback : read;
}

std::string resultLine(std::int64_t accepted, std::int64_t refused) {
    return "유효 UPLOAD회원자료    성공: " + formatCount(accepted) +
           "명 / 실패 : " + formatCount(refused) + "명";
}

void info(const char* text, const char* title) {
    showMessage(text, title, MsgIcon::Information);
}

} // namespace

bool UploadWindow::xml_Member(XmlDocumentPtr& document, std::int32_t& count, bool useStagingTable) {
    const SearchConditions c = searchConditions();
    switch (product_) {
    case Product::A:
        return upload::xml_Member(vardenMemberQuery(), document, count);
    case Product::B:
        return upload::xml_Member(lumoraPosMemberQuery(c, bUseSqlServer_), document, count);
    case Product::C:
        return upload::xml_Member(brenvoMemberQuery(c), document, count);
    case Product::D:
        return upload::xml_Member(zeltMemberQuery(c), document, count);
    case Product::E:
        return upload::xml_Member(vantorMemberQuery(c, useStagingTable), document, count);
    }
    return false;
}

bool UploadWindow::connectPos() {
    switch (product_) {
    case Product::A: {
        const std::string server =
            serverOrDefault(IniFile_WR("VARDEN", "DBSERVERIP", "", "R"), "localhost");
        cmdUpload->setEnabled(false);
        const DbLogin login = dbLogin("VARDEN");
        return DataBase_ConnectMySql(server, "hmiy", login.user, login.password);
    }
    case Product::C:
    case Product::D:
    case Product::E: {
        const char* section = product_ == Product::C   ? "BRENVO"
                              : product_ == Product::D ? "ZELT"
                                                       : "VANTOR";
        const char* database = product_ == Product::C   ? "QuentaServer"
                               : product_ == Product::D ? "ZELT"
                                                        : "vantor";
        const std::string server =
            serverOrDefault(IniFile_WR(section, "DBSERVERIP", "", "R"), "(local)");
        cmdUpload->setEnabled(false);
        DbIsLocal = isLocalServerText(server);
        const DbLogin login = dbLogin(section);
        return DataBase_Connect(server, database, login.user, login.password, DbIsLocal);
    }
    case Product::B: {
        std::string target = IniFile_WR("LUMORAPOS", "DBFILEPATH", "", "R");
        const std::string storedPassword = IniFile_WR("LUMORAPOS", "MDBPASSWORD", "", "R");
        const std::string mdbPassword =
            trimmed(storedPassword).empty() || trimmed(storedPassword) == "0"
                ? std::string()
                : UnprotectMdbPassword(storedPassword);
        bool connected = false;
        if (bUseSqlServer_) {
            // Only a blank text means this computer here; a missing one is tried as "0".
            if (trimmed(target).empty())
                target = "(local)";
            DbIsLocal = isLocalServerText(target);
            const DbLogin login = dbLogin("LUMORAPOS");
            connected =
                DataBase_Connect1(target, "루모라포스XP", login.user, login.password, DbIsLocal);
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
            IniFile_WR("LUMORAPOS", "DBFILEPATH", target, "W");
        return connected;
    }
    }
    return false;
}

void UploadWindow::cmdUpload_Click() {
    QPointer<UploadWindow> self(this);
    const Product product = product_;
    try {
        if (product_ == Product::E)
            IniFile_WR("VANTOR", "ENCRYPTION", chkVer->tag().toStdString(), "W");
        if (product_ == Product::B)
            cmdUpload->setEnabled(false);

        if (!connectPos()) {
            info("DB접속에 실패하였습니다.", "접속실패");
            cmdUpload->setEnabled(true);
            return;
        }

        XmlDocumentPtr document;
        std::int32_t count = 0;
        // Nothing refills the staging table before the query yet, so the member table is read
        // whatever the workbook box says: a staging table left from an earlier run would
        // upload old members.
        const bool useStagingTable = false;
        if (!xml_Member(document, count, useStagingTable)) {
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
    } catch (const std::exception& e) {
        ObjPrgBar(false);
        const auto* cancel = dynamic_cast<const CancelError*>(&e);
        const long number = cancel                                    ? CancelError::kNumber
                            : dynamic_cast<const std::bad_alloc*>(&e) ? 7
                                                                      : 0;
        Error_Log(number, "cmdUpload_Click", "", e.what());
        if (self)
            cmdUpload->setEnabled(true);
        if (product == Product::E)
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
