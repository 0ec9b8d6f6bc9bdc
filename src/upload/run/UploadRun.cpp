/*
 * Runs one upload from the button to the service. runUpload saves the workbook mode state where
 * the product has one, connects, and lets the window refill the staging table. It then builds the
 * member query from the conditions as they stand and turns the rows into an XML document, which
 * uploadMembers hands to UploadData_Execute. Every exit records an UploadEnd in the counts, and
 * the button is turned back on at every exit except the workbook and window-gone ones.
 */
#include "upload/run/UploadRun.h"

#include "core/CurrentError.h"
#include "core/ObjPrgBar.h"
#include "core/basEnvironment.h"
#include "platform/Trim.h"
#include "service/modMerrowSoap.h"
#include "upload/queries/MemberQuery.h"
#include "upload/queries/NumberText.h"
#include "upload/run/PosConnect.h"

namespace tolvex::upload {
namespace {

const char* const kDefaultGroup = "기본그룹";
const char* const kSending = "Tolvex 주소록 전송중........        잠시만기다려 주세요....";

std::string resultLine(std::int64_t accepted, std::int64_t refused) {
    return "유효 UPLOAD회원자료    성공: " + formatCount(accepted) +
           "명 / 실패 : " + formatCount(refused) + "명";
}

void info(DialogsPort& dialogs, const char* text, const char* title) {
    dialogs.messageBox({text, title, MsgIcon::Information, MsgButtons::Ok});
}

// Sends the document with the splash program shown; the status line tells the answer.
void uploadMembers(const XmlDocumentPtr& document, UploadCounts& counts, UploadView& view,
                   DialogsPort& dialogs) {
    ObjPrgBar(true);
    const std::string typed = view.typedGroupName();
    // A blank or all-blank name sends the default group; any other name goes exactly as typed,
    // untrimmed.
    const std::string group = trimmed(typed).empty() ? std::string(kDefaultGroup) : typed;
    std::int32_t first = 0, second = 0, third = 0;
    if (UploadData_Execute(document, group, first, second, counts.accepted, counts.refused, third,
                           counts.resultCode)) {
        counts.end = UploadEnd::Uploaded;
        view.showStatusLine(resultLine(counts.accepted, counts.refused));
    } else if (counts.resultCode == "B5310") {
        counts.end = UploadEnd::GroupExists;
        view.showStatusLine("주소록업로드 - 주소록 그룹이름 중복 에러");
        info(dialogs, "주소록 그룹이름이 중복되었습니다. 그룹이름을 바꾸어서 시도해 주세요.",
             "그룹이름 중복 에러");
    } else {
        counts.end = UploadEnd::UploadFailed;
        view.showStatusLine("Tolvex 주소록자료 전송 실패");
    }
    // Every branch ends here, so the splash is hidden unless UploadData_Execute throws;
    // runUpload's catch hides it in that case.
    ObjPrgBar(false);
}

} // namespace

UploadCounts runUpload(const PosProduct& product, bool useSqlServer, UploadView& view,
                       DialogsPort& dialogs) {
    UploadCounts counts;
    try {
        auto workbookModeOn = [&] {
            return product.hasWorkbookMode && view.workbookModeState() == "1";
        };
        // The state goes to the ENCRYPTION key before connecting, whether it is on or off.
        if (product.hasWorkbookMode)
            IniFile_WR(std::string(product.iniSection), "ENCRYPTION", view.workbookModeState(),
                       "W");
        if (product.connector == ConnectorKind::SqlServerOrAccess)
            view.setUploadEnabled(false);

        if (!connectPos(product, useSqlServer, view, dialogs)) {
            counts.end = UploadEnd::ConnectionFailed;
            info(dialogs, "DB접속에 실패하였습니다.", "접속실패");
            view.setUploadEnabled(true);
            return counts;
        }

        // The steps run after connecting and before the query, because the query then reads the
        // staging table they refill.
        if (workbookModeOn() && !view.runWorkbookSteps()) {
            counts.end = UploadEnd::WorkbookEnded;
            return counts;
        }

        // Read again: a click during the fill counts for this query.
        XmlDocumentPtr document;
        if (!xml_Member(memberQuery(product.product, view.searchConditions(), useSqlServer,
                                    workbookModeOn()),
                        document, counts.found)) {
            counts.end = UploadEnd::QueryFailed;
            info(dialogs, "Tolvex 주소록 XML자료 생성중 발생한 오류 입니다.", "XML생성오류");
            view.setUploadEnabled(true);
            return counts;
        }

        view.showCountLine("유효회원검색결과 : " + formatCount(counts.found) + "명");
        view.showStatusLine(kSending);
        // The count and status lines are painted before the send; if the window closed meanwhile,
        // nothing more of it is touched.
        if (!view.letMessagesThrough()) {
            counts.end = UploadEnd::WindowGone;
            return counts;
        }

        // A statement with no rows leaves found at 0, so nothing is sent and the line reports 0
        // and 0.
        if (counts.found <= 0) {
            counts.end = UploadEnd::NoMember;
            view.showStatusLine(resultLine(0, 0));
        } else {
            uploadMembers(document, counts, view, dialogs);
        }
        // Released before returning, so the member data does not outlive the call.
        document.reset();
        view.setUploadEnabled(true);
    } catch (...) {
        const ErrorInfo error = currentError();
        // Every exception ends here, including a cancelled Open-file dialog: the run is marked
        // Trapped and the splash is hidden even if it was never shown.
        counts.end = UploadEnd::Trapped;
        ObjPrgBar(false);
        Error_Log(error.number, "cmdUpload_Click", "", error.description);
        view.setUploadEnabled(true);
        // Products with workbook mode show the Excel message for any trapped error, whichever step
        // failed.
        if (product.hasWorkbookMode)
            info(dialogs, "엑셀파일 처리중 발생한 오류 입니다.", "Excel불러오기오류");
        else
            info(dialogs, "데이터 업로드중 발생한 오류 입니다.", "업로드오류");
    }
    return counts;
}

} // namespace tolvex::upload
