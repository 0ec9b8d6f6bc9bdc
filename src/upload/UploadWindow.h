#pragma once

#include "core/PosProducts.h"
#include "pos_sources/MemberWorkbookFill.h"
#include "upload/UploadLayout.h"
#include "upload/queries/SearchConditions.h"

#include <cstdint>
#include <string>

#include <QPixmap>
#include <QWidget>

class QDateEdit;
class QLabel;
class QLineEdit;

namespace tolvex::forms {
class ClickLabel;
class PictureArray;
class PictureButton;
class PictureCheckBox;
class PictureImage;
class Shape;
} // namespace tolvex::forms

namespace tolvex::upload {

// The one design of the five upload windows; the product tables give each its name and its
// differences. Controls carry their design names as object names ("Label2(1)" for an element
// of a control array).
class UploadWindow : public QWidget {
    Q_OBJECT
public:
    explicit UploadWindow(const PosProduct& product, QWidget* parent = nullptr);

    Product product() const { return product_.product; }

    // The search conditions as the controls hold them at this moment.
    SearchConditions searchConditions() const;
    // Product B: the database is SQL Server (true) or the Access file (false), as loaded.
    bool useSqlServer() const { return bUseSqlServer_; }

    // The upload button's action: connect, query, upload, show the result.
    void cmdUpload_Click();

    // The bottom row: the service's pages after a fresh sign-in, the product's settings
    // window, and (products C and E) the help picture window.
    void cmdTolvex_Payment_Click();
    void cmdTolvex_SendMessage_Click();
    void cmdTolvexAddressList_Click();
    void cmdConfig_Click();
    void cmdDetail_Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    void Form_Load();
    void InitControls();
    void chkRDate_Click();
    void chkHDate_Click();

    // Product E's workbook mode: the staging table, the member workbook and the fill that
    // refills the staging table from it with the progress bar.
    bool workbookModeOn() const;
    FillResult Post_Member_ZQ_From_Excel(const std::string& sheetName);
    void Progress_Dis(bool show, std::int64_t total, std::int64_t current);

    const PosProduct& product_;
    const UploadLayout& layout_;
    bool bUseSqlServer_ = false;
    // Set once the window has accepted a close: a running fill ends at its next row.
    bool closed_ = false;
    QPixmap background_;

    forms::PictureArray* ListImages = nullptr;
    forms::PictureArray* imgUpload = nullptr;
    forms::PictureArray* imgcmdConfig = nullptr;
    forms::PictureArray* imgcmdTolvexAddressList = nullptr;
    forms::PictureArray* imgcmdTolvex_Payment = nullptr;
    forms::PictureArray* imgcmdTolvex_SendMessage = nullptr;
    forms::PictureArray* imgDetail = nullptr;

    forms::PictureCheckBox* chkRDate = nullptr;
    forms::PictureCheckBox* chkHDate = nullptr;
    QDateEdit* txtRegFDT1 = nullptr;
    QDateEdit* txtRegTDT1 = nullptr;
    QDateEdit* txtVisitFDT1 = nullptr;
    QDateEdit* txtVisitTDT1 = nullptr;
    QLineEdit* txtRemainPointF = nullptr;
    QLineEdit* txtSumPointF = nullptr;
    QLineEdit* txtGrade = nullptr;
    QLineEdit* txtGroupName = nullptr;
    forms::PictureCheckBox* chkVer = nullptr;
    forms::ClickLabel* lblChkVer = nullptr;
    forms::Shape* shaEdge1 = nullptr;
    forms::Shape* shaProg1 = nullptr;
    QLabel* lblPercent = nullptr;
    QLabel* lbl1 = nullptr;
    forms::PictureButton* cmdUpload = nullptr;
    forms::PictureButton* cmdDetail = nullptr;
    forms::PictureButton* cmdConfig = nullptr;
    forms::PictureButton* cmdTolvexAddressList = nullptr;
    forms::PictureButton* cmdTolvex_Payment = nullptr;
    forms::PictureButton* cmdTolvex_SendMessage = nullptr;
    QLabel* lblMessage0 = nullptr;
    QLabel* lblMessage1 = nullptr;

private:
    void createControls();
    void connectBottomButtons();
    void setTabOrder();
    class RunView;
    // The workbook steps after the connection; false when the upload ends there.
    bool runWorkbookSteps();
};

} // namespace tolvex::upload
