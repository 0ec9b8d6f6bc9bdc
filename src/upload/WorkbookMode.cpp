#include "upload/UploadWindow.h"

#include "core/basEnvironment.h"
#include "forms/AutoSizeLabel.h"
#include "forms/PictureButton.h"
#include "forms/PictureCheckBox.h"
#include "forms/Shape.h"
#include "forms/Twips.h"
#include "platform/Dialogs.h"
#include "platform/DoEvents.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/workbook/modExcel.h"
#include "upload/queries/NumberText.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>

#include <cmath>
#include <stdexcept>

// Product E's workbook mode: with chkVer on, every upload refills the staging table Member_ZQ
// from the shop's member workbook before the member query reads it.

namespace tolvex::upload {

namespace {

// The rounding of the percentage: a half goes to the even neighbour.
long long roundHalfEven(double value) {
    return std::llround(value - std::remainder(value, 1.0));
}

// Between the right edge of the percentage and the sign, as designed.
constexpr int kSignSpace = 30;

struct DivisionByZero : std::runtime_error {
    DivisionByZero() : std::runtime_error("Division by zero") {}
    static constexpr long kNumber = 11;
};

} // namespace

bool UploadWindow::workbookModeOn() const {
    return chkVer && chkVer->tag() == QLatin1String("1");
}

void UploadWindow::closeEvent(QCloseEvent* event) {
    closed_ = true;
    QWidget::closeEvent(event);
}

bool UploadWindow::runWorkbookSteps() {
    QPointer<UploadWindow> self(this);
    Create_Table_Member_ZQ();
    std::string sheetName;
    const bool opened = ExcelFile_Open(sheetName);
    // Its message boxes let messages through too.
    if (!self || closed_) {
        ExcelConn.reset();
        return false;
    }
    if (!opened) {
        cmdUpload->setEnabled(true);
        return false;
    }
    switch (Post_Member_ZQ_From_Excel(sheetName)) {
    case FillResult::Filled:
        return true;
    case FillResult::Abandoned:
        return false;
    case FillResult::Failed:
        break;
    }
    showMessage("엑셀파일 처리중 발생한 오류 입니다.", "Excel불러오기오류", MsgIcon::Information);
    if (self)
        cmdUpload->setEnabled(true);
    return false;
}

FillResult UploadWindow::Post_Member_ZQ_From_Excel(const std::string& sheetName) {
    QPointer<UploadWindow> self(this);
    MemberWorkbookFillView view;
    view.progress = [this](bool show, std::int64_t total, std::int64_t current) {
        Progress_Dis(show, total, current);
    };
    view.total = [this](std::int64_t total) {
        lblMessage0->setText(QString::fromStdString(
            "회원 휴대폰번호 추출중 ........     엑셀원본자료회원 : " + formatCount(total) + "명"));
    };
    // Closing the window ends the fill at the row in hand: nothing of the window is touched
    // afterwards, and the upload ends without a message.
    view.letMessagesThrough = [&self] {
        DoEvents();
        return self && !self->closed_;
    };
    return fillMemberZqFromWorkbook(sheetName, view);
}

void UploadWindow::Progress_Dis(bool show, std::int64_t total, std::int64_t current) {
    try {
        const int full = shaEdge1->widthTwips() - 60;
        if (show) {
            shaProg1->show();
            lblPercent->show();
            lbl1->show();
            shaEdge1->show();
            if (total == 0)
                throw DivisionByZero();
            const double share = static_cast<double>(current) / static_cast<double>(total);
            shaProg1->setWidthTwips(static_cast<int>(std::lround(share * full)));
            lblPercent->setText(QString::number(roundHalfEven(share * 100)));
            // The number grows to the right, clear of the frame, and the sign follows it at
            // their designed distance.
            forms::autoSizeWidth(lblPercent);
            lbl1->move(lblPercent->x() + lblPercent->width() + forms::twipsToPixels(kSignSpace),
                       lbl1->y());
        } else {
            shaProg1->setWidthTwips(0);
            shaProg1->hide();
            lblPercent->hide();
            lbl1->hide();
            shaEdge1->hide();
        }
    } catch (const std::exception& e) {
        shaProg1->hide();
        lblPercent->hide();
        lbl1->hide();
        const auto* zero = dynamic_cast<const DivisionByZero*>(&e);
        Error_Log(zero ? DivisionByZero::kNumber : 0, "Progress_Dis", "", e.what());
    }
}

} // namespace tolvex::upload
