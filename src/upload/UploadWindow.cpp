/*
 * Builds each product's upload window from one design. The constructor sets up the window,
 * createControls places every control in twips with the layout row deciding which ones exist, then
 * the buttons are wired, the tab order is set and Form_Load runs. Form_Load moves and sizes the
 * window, resets the controls through InitControls and reads the product's INI section for the
 * database kind and the encryption mode. Controls a product lacks stay null, and the code here
 * checks the layout or the pointer before touching them. searchConditions turns the controls'
 * current state into the conditions the upload run asks for.
 */
#include "upload/UploadWindow.h"

#include "core/basEnvironment.h"
#include "forms/AutoSizeLabel.h"
#include "forms/ClickLabel.h"
#include "forms/KeyFocus.h"
#include "forms/PictureArray.h"
#include "forms/PictureButton.h"
#include "forms/PictureCheckBox.h"
#include "forms/PictureImage.h"
#include "forms/Pictures.h"
#include "forms/ProductWindows.h"
#include "forms/Shape.h"
#include "forms/Twips.h"
#include "forms/TwipsControls.h"
#include "platform/Clock.h"
#include "upload/DatePicker.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace tolvex::upload {

using namespace tolvex::forms;

namespace {

const QColor kHintRed(0xE9, 0x57, 0x58);
const QColor kProgressGreen(0x80, 0xFF, 0x80);

// Both message lines start with this text; InitControls clears the status line but leaves it on
// the count line.
const char* const kDesignMessage = "검색조건 선택후 데이터 업로드버튼를 눌러주세요.";

// Builds a DatePicker, so Tab leaves the field instead of walking its sections, then names it and
// places it in twips.
QDateEdit* datePicker(QWidget* parent, const char* name, const QFont& font, int l, int t, int w,
                      int h) {
    auto* picker = new DatePicker(parent);
    picker->setObjectName(QString::fromUtf8(name));
    picker->setFont(font);
    placeTwips(picker, l, t, w, h);
    return picker;
}

PictureImage* image(QWidget* parent, const char* name, const char* pictureName, int l, int t, int w,
                    int h) {
    auto* i = new PictureImage(parent, QString::fromUtf8(name));
    i->setPicture(picture(QString::fromUtf8(pictureName)));
    placeTwips(i, l, t, w, h);
    return i;
}

QDate today() {
    const std::tm now = localNow();
    // tm_year counts from 1900 and tm_mon from 0, hence the added 1900 and 1 for QDate's calendar
    // year and its 1 to 12 month.
    return QDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

// A valid QDate gives month 1 to 12 and day 1 to 31, so the unsigned casts for chrono never wrap.
std::chrono::year_month_day toDay(const QDate& date) {
    return std::chrono::year{date.year()} /
           std::chrono::month{static_cast<unsigned>(date.month())} /
           std::chrono::day{static_cast<unsigned>(date.day())};
}

} // namespace

UploadWindow::UploadWindow(const PosProduct& product, QWidget* parent)
    : QWidget(parent), product_(product), layout_(uploadLayout(product.product)) {
    setObjectName(uploadWindowName(product.product));
    // Closing destroys the window, which is why the upload run's view holds it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("회원정보 UPLOAD"));
    setWindowIcon(pictureIcon(QString::fromUtf8(layout_.icon)));
    setFont(gulim(9));
    background_ = picture(QStringLiteral("upload_background"));
    setClientSizeTwips(this, 10995, 6045);
    // createControls must come first, because the button connections, the tab order and Form_Load
    // all use the pointers it sets.
    createControls();
    connectBottomButtons();
    setTabOrder();
    Form_Load();
}

void UploadWindow::createControls() {
    const bool ad = layout_.hasToDates;
    // A and D move the rows below the dates down to make room for the grade row.
    const int rowLeft = ad ? -15 : 0;
    const int rowDown = ad ? 30 : 0;
    // For A and D the grade row fills 2355 to 2760, so the dotted line moves from 2790 to 3030 and
    // the group row from 3225 to 3495.
    const int lineDown = ad ? 240 : 0;
    const int groupDown = ad ? 270 : 0;
    const QFont fieldFont = dotum(9.75);
    const QFont noteFont = dotum(9);
    const QFont pickerFont = dotum(11.25);

    // The date and mode check boxes take their checked and unchecked pictures from this array, so
    // it is filled before they are built.
    ListImages = new PictureArray(this, QStringLiteral("ListImages"));
    ListImages->setPicture(PictureCheckBox::kCheckedPicture, picture(QStringLiteral("check_on")));
    ListImages->setPicture(PictureCheckBox::kUncheckedPicture,
                           picture(QStringLiteral("check_off")));
    // Each store holds a button's normal and pressed picture for the pictureButton built from it
    // below.
    imgUpload = pictureStore(this, "imgUpload", "upload_button", "upload_button_pressed");
    imgcmdConfig = pictureStore(this, "imgcmdConfig", "config_button", "config_button_pressed");
    imgcmdTolvexAddressList = pictureStore(this, "imgcmdTolvexAddressList", "addresslist_button",
                                           "addresslist_button_pressed");
    imgcmdTolvex_Payment =
        pictureStore(this, "imgcmdTolvex_Payment", "payment_button", "payment_button_pressed");
    imgcmdTolvex_SendMessage = pictureStore(this, "imgcmdTolvex_SendMessage", "sendmessage_button",
                                            "sendmessage_button_pressed");
    // Only C and E build the help pictures; B's hidden help button sets its picture directly
    // instead.
    if (layout_.hasWorkbookHint)
        imgDetail = pictureStore(this, "imgDetail", "detail_button", "detail_button_pressed");

    // B, C and E switch both date conditions off at load by toggling from the design Tag "1".
    const QString dateTag = ad ? QStringLiteral("0") : QStringLiteral("1");
    chkRDate = new PictureCheckBox(this, QStringLiteral("chkRDate"), ListImages, dateTag);
    chkRDate->showStatePicture(false);
    placeTwips(chkRDate, 390, 440, 195, 195);
    txtRegFDT1 = datePicker(this, "txtRegFDT1", pickerFont, 1260, 360, 1725, 315);
    // Only A and D get to-date pickers; elsewhere these stay null, which the toggle handlers,
    // InitControls and setTabOrder respect.
    if (ad)
        txtRegTDT1 = datePicker(this, "txtRegTDT1", pickerFont, 3240, 360, 1725, 315);
    // B's after label reuses the name Label1 of the A and D grade label; no product has both.
    if (layout_.hasAfterLabels)
        label(this, "Label1", "이후", Qt::white, Qt::AlignLeft, std::nullopt, 3030, 450, 360, 180);
    chkHDate = new PictureCheckBox(this, QStringLiteral("chkHDate"), ListImages, dateTag);
    chkHDate->showStatePicture(false);
    placeTwips(chkHDate, 5730, 440, 195, 195);
    txtVisitFDT1 = datePicker(this, "txtVisitFDT1", pickerFont, 7020, 360, 1725, 315);
    if (ad)
        txtVisitTDT1 = datePicker(this, "txtVisitTDT1", pickerFont, 8970, 360, 1725, 315);
    if (layout_.hasAfterLabels)
        label(this, "Label6", "이후", Qt::white, Qt::AlignLeft, std::nullopt, 8790, 450, 360, 180);
    // A toggle only enables or disables the pickers; searchConditions reads the box's tag to
    // decide whether the condition is on.
    connect(chkRDate, &PictureCheckBox::toggled, this, [this](bool on) {
        txtRegFDT1->setEnabled(on);
        if (txtRegTDT1)
            txtRegTDT1->setEnabled(on);
    });
    connect(chkHDate, &PictureCheckBox::toggled, this, [this](bool on) {
        txtVisitFDT1->setEnabled(on);
        if (txtVisitTDT1)
            txtVisitTDT1->setEnabled(on);
    });

    label(this, "Label2(1)", "잔여포인트(현재남은점수) :", kLabelGrey, Qt::AlignRight, fieldFont,
          705 + rowLeft, 1500 + rowDown, 2415, 195);
    frame(this, "Shape2(1)", Qt::white, 3150 + rowLeft, 1410 + rowDown, 2235, 405);
    txtRemainPointF = textBox(this, "txtRemainPointF", fieldFont, 3210 + rowLeft, 1515 + rowDown,
                              2115, 195, Qt::AlignRight);
    label(this, "Label2(2)", "누적포인트 :", kLabelGrey, Qt::AlignRight, fieldFont, 6390 + rowLeft,
          1530 + rowDown, 1095, 195);
    frame(this, "Shape2(2)", Qt::white, 7560 + rowLeft, 1410 + rowDown, 2265, 405);
    txtSumPointF = textBox(this, "txtSumPointF", fieldFont, 7635 + rowLeft, 1515 + rowDown, 2115,
                           195, Qt::AlignRight);
    image(this, "Image1(0)", "warning_sign", 900 + rowLeft, 1890 + rowDown, 315, 330);
    label(this, "Label3(1)",
          "잔여포인트와 누적포인트 검색조건에 값을 지정하지 않으면 해당조건의 전체가 검색됩니다",
          kNoteBlue, Qt::AlignLeft, noteFont, 1290 + rowLeft, 1980 + rowDown, 7320, 180);

    // The grade row sits at fixed positions in the room the row shift opened.
    if (ad) {
        label(this, "Label1", "회원등급코드 : ", kLabelGrey, Qt::AlignRight, fieldFont, 1800, 2460,
              1350, 195);
        frame(this, "Shape2(3)", Qt::white, 3150, 2355, 1095, 405);
        txtGrade = textBox(this, "txtGrade", fieldFont, 3210, 2460, 975, 195, Qt::AlignHCenter);
    }

    // The mode box depends on the product table, not the layout row; without it chkVer stays null
    // and the run reads mode "0".
    if (product_.hasWorkbookMode) {
        chkVer =
            new PictureCheckBox(this, QStringLiteral("chkVer"), ListImages, QStringLiteral("0"));
        chkVer->showStatePicture(false);
        placeTwips(chkVer, 6210, 2940, 195, 195);
        lblChkVer = new ClickLabel(this, QStringLiteral("lblChkVer"),
                                   QStringLiteral("휴대폰번호암호화버전"));
        QPalette palette = lblChkVer->palette();
        palette.setColor(QPalette::WindowText, kLabelGrey);
        lblChkVer->setPalette(palette);
        lblChkVer->setFont(fieldFont);
        placeTwips(lblChkVer, 6480, 2940, 1950, 195);
        chkVer->forwardClicksFrom(lblChkVer);
    }

    image(this, "Image2", "dotted_line", 495, 2790 + lineDown, 10005, 15);

    label(this, "Label2(0)", "Tolvex 주소록그룹명 : ", kLabelGrey, Qt::AlignRight, fieldFont, 1590,
          3330 + groupDown, 2190, 195);
    frame(this, "Shape2(0)", Qt::white, 3810, 3225 + groupDown, 2955, 405);
    txtGroupName =
        textBox(this, "txtGroupName", pickerFont, 3840, 3315 + groupDown, 2895, 225, Qt::AlignLeft);
    // QLineEdit cuts the group name to 15 characters, whether typed or set.
    txtGroupName->setMaxLength(15);
    // The Nanum stand-in for Dotum is taller than the box; let the text use its full height.
    txtGroupName->setTextMargins(0, -2, 0, -2);
    cmdUpload = pictureButton(this, "cmdUpload", imgUpload, 6840, 3240 + groupDown, 1605, 375);
    connect(cmdUpload, &PictureImage::clicked, this, &UploadWindow::cmdUpload_Click);

    // B and C carry the progress controls too, hidden; only E's workbook mode shows them.
    if (layout_.hasProgressControls) {
        shaEdge1 = frame(this, "shaEdge1", QColor(), 1590, 3660, 6435, 255);
        shaProg1 = new Shape(this, QStringLiteral("shaProg1"), kProgressGreen, QColor());
        placeTwips(shaProg1, 1635, 3690, 6375, 195);
        lblPercent = label(this, "lblPercent", "0", kLabelGrey, Qt::AlignRight, std::nullopt, 8160,
                           3690, 90, 180);
        lbl1 =
            label(this, "lbl1", "%", kLabelGrey, Qt::AlignLeft, std::nullopt, 8280, 3690, 150, 180);
        // The sign needs 13 pixels of the stand-in font, more than its 150 twips.
        autoSizeWidth(lbl1);
        for (QWidget* w : {static_cast<QWidget*>(shaEdge1), static_cast<QWidget*>(shaProg1),
                           static_cast<QWidget*>(lblPercent), static_cast<QWidget*>(lbl1)})
            w->hide();
    }

    if (layout_.hasWorkbookHint) {
        image(this, "Image1(1)", "warning_sign", 900, 3945, 315, 330);
        label(this, "Label3(0)",
              "설치된 엑셀버전이 2010버전이상 이거나 엑셀오류가 발생할 경우 원본파일을 엑셀로 "
              "열어서",
              kNoteBlue, Qt::AlignLeft, noteFont, 1290, 3930, 7380, 180);
        label(this, "Label4", "파일 -> 다른이름으로저장 -> 파일형식을 엑셀97-2003 통합문서(*,xls)",
              kHintRed, Qt::AlignLeft, noteFont, 1290, 4140, 5730, 180);
        label(this, "Label5", "로 선택후 저장해 주세요", kNoteBlue, Qt::AlignLeft, noteFont, 7020,
              4140, 1980, 180);
        // imgDetail was built under the same condition above, so it is never null here.
        cmdDetail = pictureButton(this, "cmdDetail", imgDetail, 9120, 4020, 1065, 300);
    } else if (layout_.hasHiddenHelpButton) {
        // B carries the help button without ever showing it.
        cmdDetail = new PictureButton(this, QStringLiteral("cmdDetail"));
        cmdDetail->setPicture(picture(QStringLiteral("detail_button")));
        placeTwips(cmdDetail, 9120, 4020, 1065, 300);
        cmdDetail->hide();
    }

    cmdConfig = pictureButton(this, "cmdConfig", imgcmdConfig, 150, 4890, 1620, 585);
    cmdTolvexAddressList =
        pictureButton(this, "cmdTolvexAddressList", imgcmdTolvexAddressList, 5670, 4890, 1620, 585);
    cmdTolvex_Payment =
        pictureButton(this, "cmdTolvex_Payment", imgcmdTolvex_Payment, 7440, 4890, 1620, 585);
    cmdTolvex_SendMessage = pictureButton(this, "cmdTolvex_SendMessage", imgcmdTolvex_SendMessage,
                                          9210, 4890, 1620, 585);

    // The count line takes the free space up to the status line: the fill's line with a
    // four-digit total needs more than the designed 4080 twips.
    lblMessage0 = label(this, "lblMessage(0)", kDesignMessage, kLabelGrey, Qt::AlignLeft,
                        std::nullopt, 150, 5760, 5670 - 150, 180);
    // The count line spans 150 to 5670, 5520 twips, and ends where this status line starts; the
    // status line then reaches 9750.
    lblMessage1 = label(this, "lblMessage(1)", kDesignMessage, kLabelGrey, Qt::AlignLeft,
                        std::nullopt, 5670, 5760, 4080, 180);

    wireTextBox(txtRemainPointF, txtRemainPointF, txtSumPointF, kImeHangul);
    wireTextBox(txtSumPointF, txtRemainPointF, txtSumPointF, kImeHangul);
}

void UploadWindow::setTabOrder() {
    std::vector<QWidget*> order;
    // For A and D the order runs from the group name through both date pairs and the grade to the
    // point boxes; the other products start at the point boxes.
    if (layout_.hasToDates)
        order = {txtGroupName, txtRegFDT1, txtRegTDT1,   txtVisitFDT1,
                 txtVisitTDT1, txtGrade,   txtSumPointF, txtRemainPointF};
    else
        order = {txtRemainPointF, txtSumPointF, txtGroupName, txtRegFDT1, txtVisitFDT1};
    // Links each entry to the next, so five entries give four links.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Focus starts at the first entry: txtGroupName for A and D, txtRemainPointF for the others.
    order.front()->setFocus(Qt::OtherFocusReason);
}

void UploadWindow::Form_Load() {
    moveToScreenTopLeft(this);
    // 11115 by 6555 is the whole window; the constructor set its client area to 10995 by 6045.
    setOuterSizeTwips(this, 11115, 6555);
    // Replaces the title set in the constructor, so this one is shown.
    setWindowTitle(QStringLiteral("Tolvex Ferrix for Pos Data연동"));
    InitControls();
    const std::string section(product_.iniSection);
    // Only products with this connector read DB_KIND. Upper-casing makes "true" in any case choose
    // SQL Server, and anything else, empty included, keeps the Access default.
    if (product_.connector == ConnectorKind::SqlServerOrAccess) {
        const QString kind =
            QString::fromStdString(IniFile_WR(section, "DB_KIND", "", "R")).toUpper();
        bUseSqlServer_ = kind == QLatin1String("TRUE");
    }
    // Only the exact value "1" turns the mode box on; any other value, empty included, turns it
    // off.
    if (product_.hasWorkbookMode)
        chkVer->forceState(IniFile_WR(section, "ENCRYPTION", "", "R") == "1");
}

void UploadWindow::InitControls() {
    const QDate day = today();
    // Null pickers are skipped, since B, C and E have no to-date pickers.
    for (QDateEdit* picker : {txtRegFDT1, txtVisitFDT1, txtRegTDT1, txtVisitTDT1})
        if (picker)
            picker->setDate(day);
    txtRemainPointF->clear();
    txtSumPointF->clear();
    txtGroupName->setText(QStringLiteral("기본그룹"));
    lblMessage1->clear();
    // A and D keep their design tag "0". For the others each click toggles from the design tag
    // "1", so one click apiece leaves both conditions off.
    if (layout_.hasToDates) {
        txtGrade->clear();
    } else {
        chkRDate_Click();
        chkHDate_Click();
    }
}

void UploadWindow::chkRDate_Click() {
    chkRDate->click();
}

void UploadWindow::chkHDate_Click() {
    chkHDate->click();
}

SearchConditions UploadWindow::searchConditions() const {
    SearchConditions c;
    // A condition is on only when its box's tag is exactly "1"; the from-date is read either way.
    c.registrationDateOn = chkRDate->tag() == QLatin1String("1");
    c.registrationFrom = toDay(txtRegFDT1->date());
    c.visitDateOn = chkHDate->tag() == QLatin1String("1");
    c.visitFrom = toDay(txtVisitFDT1->date());
    // Point and grade text goes through as typed, empty included.
    c.remainingPoints = txtRemainPointF->text().toStdString();
    c.accumulatedPoints = txtSumPointF->text().toStdString();
    // Products without a grade box leave grade at its SearchConditions default.
    if (txtGrade)
        c.grade = txtGrade->text().toStdString();
    return c;
}

void UploadWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn at its own size from the top-left corner, with the controls on top.
    painter.drawPixmap(0, 0, background_);
}

} // namespace tolvex::upload
