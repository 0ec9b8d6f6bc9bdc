/*
 * Builds a product's settings window: a fixed-size main window whose central Canvas paints a
 * background picture, with controls placed in twips over the painted boxes. The constructor runs
 * the create steps in a set order. Picture stores come first, because the buttons and check boxes
 * take their pictures from them. Then come the database, kind, off-window, account and bottom
 * controls, then the tab order, and last Form_Load, which fills the controls from stored settings.
 * hasKindChoice adds the server/file option buttons and moves the server box below the window;
 * hasFolderBox shows the workbook folder box and the panels to the right.
 */
#include "settings/SettingsWindow.h"

#include "core/InstallSettings.h"
#include "forms/ClickLabel.h"
#include "forms/PasswordBox.h"
#include "forms/PictureArray.h"
#include "forms/PictureButton.h"
#include "forms/PictureCheckBox.h"
#include "forms/PictureImage.h"
#include "forms/Pictures.h"
#include "forms/ProductWindows.h"
#include "forms/Shape.h"
#include "forms/Twips.h"
#include "settings/SettingsControls.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>

namespace tolvex::settings {

using namespace tolvex::forms;

namespace {

// Outer window size in twips, which clientSizeForOuterTwips turns into a client size.
constexpr int kOuterWidth = 8970;
constexpr int kOuterHeight = 6630;

// One notice text, used beside the visible server box and in both off-window groups.
const char* const kServerNotice =
    "이컴퓨터가 DB서버일경우 (local) 이나 127.0.0.1로 설정해야 합니다.";

// The client area below the menu bar, painted with the window's background picture.
class Canvas : public QWidget {
public:
    Canvas(QWidget* parent, const QString& backgroundName)
        : QWidget(parent), background_(picture(backgroundName)) {
        setObjectName(QStringLiteral("client"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The grey fill shows wherever the picture does not reach.
        painter.fillRect(rect(), QColor(0xE6, 0xE6, 0xE6));
        painter.drawPixmap(0, 0, background_);
    }

private:
    QPixmap background_;
};

} // namespace

SettingsWindow::SettingsWindow(Product product, QWidget* parent)
    : QMainWindow(parent), product_(posProduct(product)), layout_(settingsLayout(product)) {
    setObjectName(settingsWindowName(product));
    // The window is deleted when it closes, whether through the exit button or the administrator
    // menu, and its controls go with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString::fromUtf8(layout_.caption));
    setWindowIcon(pictureIcon(QString::fromUtf8(layout_.icon)));
    setFont(dotum(9.75));

    mnuConfig = menuBar()->addAction(QStringLiteral("POS프로그램 선택"));
    mnuConfig->setObjectName(QStringLiteral("mnuConfig"));
    connect(mnuConfig, &QAction::triggered, this, [this] { mnuConfig_Click(); });

    setCentralWidget(new Canvas(this, hasFolderBox() ? QStringLiteral("settings_background_vantor")
                                                     : QStringLiteral("settings_background")));
    // The size is fixed at the client size derived from the outer twips above.
    setFixedSize(clientSizeForOuterTwips(kOuterWidth, kOuterHeight));
    // The client area takes its size now, before the window is first shown.
    layout()->activate();

    createPictureStores();
    createDatabaseControls();
    if (hasKindChoice())
        createKindControls();
    // Connected only here, after the two steps that may create cmdConn_Test. For the kind-choice
    // product it comes from createKindControls, and for the others from createDatabaseControls.
    connect(cmdConn_Test, &PictureImage::clicked, this, [this] { cmdConn_Test_Click(); });
    // This step needs txtIP, which createDatabaseControls makes for most products and which this
    // step makes itself for the kind-choice product.
    createOffWindowControls();
    createAccountControls();
    createBottomControls();
    setTabOrder();
    // Runs last, once every control it fills exists.
    Form_Load();
}

void SettingsWindow::createPictureStores() {
    ListImages = new PictureArray(this, QStringLiteral("ListImages"));
    ListImages->setPicture(PictureCheckBox::kCheckedPicture, picture(QStringLiteral("check_on")));
    ListImages->setPicture(PictureCheckBox::kUncheckedPicture,
                           picture(QStringLiteral("check_off")));
    // cmdSave and cmdTolvexSave both use imgcmdSave.
    imgcmdSave = pictureStore(this, "imgcmdSave", "save_button", "save_button_pressed");
    imgcmdUpload_ConnTest = pictureStore(this, "imgcmdUpload_ConnTest", "upload_conn_test_button",
                                         "upload_conn_test_button_pressed");
    imgcmdExit = pictureStore(this, "imgcmdExit", "exit_button", "exit_button_pressed");
    imgcmdConn_Test =
        pictureStore(this, "imgcmdConn_Test", "conn_test_button", "conn_test_button_pressed");
    imgcmdPath = pictureStore(this, "imgcmdPath", "path_button", "path_button_pressed");
}

void SettingsWindow::createDatabaseControls() {
    QWidget* client = centralWidget();
    const bool kind = hasKindChoice();
    // E's background paints the folder box on the first line and the server box on the
    // second; A, C and D have their server box on the first line.
    const int serverTop = hasFolderBox() ? 1245 : 795;

    txtPath = fieldBox(client, "txtPath", 2115, 765, 3975, 255);
    cmdPath = pictureButton(client, "cmdPath", imgcmdPath, 6240, 705, 1260, 375);
    connect(cmdPath, &PictureImage::clicked, this, [this] { cmdPath_Click(); });
    // Products with neither a kind choice nor a folder box use only the server box, so the path
    // box and its button stay hidden.
    if (!kind && !hasFolderBox()) {
        txtPath->hide();
        cmdPath->hide();
    }

    if (!kind) {
        // For E the server box sits on the second line, at top 1245; for A, C and D it sits on the
        // first, at 795.
        txtIP = fieldBox(client, "txtIP", 2115, serverTop, 3975, 255);
        cmdConn_Test =
            pictureButton(client, "cmdConn_Test", imgcmdConn_Test, 6240, serverTop - 60, 1425, 375);
        lblResult = label(client, "lblResult", {}, kResultRed, Qt::AlignLeft, dotum(9.75), 7740,
                          serverTop + 15, 900, 240);
    }
    // For A, C and D the label, frame, warning picture and notice around the server box are real
    // controls. E's background paints its own.
    if (!kind && !hasFolderBox()) {
        label(client, "Label1(1)", QStringLiteral("DB서버 IP"), kLabelGrey, Qt::AlignRight,
              dotum(9), 420, 810, 1530, 240);
        frame(client, "Shape3(1)", QColor(), 2070, 750, 4065, 345);
        auto* warning = new PictureImage(client, QStringLiteral("Image1(0)"));
        warning->setPicture(picture(QStringLiteral("warning_diamond")));
        placeTwips(warning, 2070, 1200, 315, 330);
        label(client, "Label3(1)", QString::fromUtf8(kServerNotice), kNoteBlue, Qt::AlignLeft,
              dotum(9), 2460, 1260, 6150, 225);
    }
    cmdSave = pictureButton(client, "cmdSave", imgcmdSave, 7275, 1980, 1275, 510);
    connect(cmdSave, &PictureImage::clicked, this, [this] { cmdSave_Click(); });
}

void SettingsWindow::createKindControls() {
    QWidget* client = centralWidget();
    lblPath = label(client, "lblPath", QStringLiteral("DB파일경로"), kLabelGrey, Qt::AlignRight,
                    dotum(9), 420, 780, 1530, 240);
    frame(client, "Shape3(2)", QColor(), 2070, 720, 4065, 345);
    // Width 0, because setLabelText sizes the notice to its text when Option1_Click fills it.
    lblNotice =
        label(client, "lblNotice", {}, kNoteBlue, Qt::AlignLeft, dotum(9), 2115, 1110, 0, 225);

    label(client, "Label1(3)", QStringLiteral("DB종류"), kLabelGrey, Qt::AlignRight, dotum(9), 420,
          1470, 1530, 240);
    auto option = [client](const char* name, const char* caption, int l, int w) {
        auto* button = new QRadioButton(QString::fromUtf8(caption), client);
        button->setObjectName(QString::fromUtf8(name));
        button->setFont(dotum(9.75));
        button->setAutoFillBackground(true);
        QPalette palette = button->palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        button->setPalette(palette);
        placeTwips(button, l, 1440, w, 300);
        return button;
    };
    Option1_0 = option("Option1(0)", "MSSQL", 2070, 1050);
    Option1_1 = option("Option1(1)", "MDB", 3180, 900);
    // Tab reaches the selected option button only.
    for (QRadioButton* button : {Option1_0, Option1_1})
        connect(button, &QRadioButton::toggled, button, [button](bool checked) {
            button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        });
    // Option1_1 starts unchecked and is never toggled here, so its click-only focus policy is set
    // directly.
    Option1_1->setFocusPolicy(Qt::ClickFocus);
    // Server kind is checked by default. Form_Load later selects the stored kind.
    Option1_0->setChecked(true);
    connect(Option1_0, &QRadioButton::clicked, this, [this] { Option1_Click(); });
    connect(Option1_1, &QRadioButton::clicked, this, [this] { Option1_Click(); });

    cmdConn_Test = pictureButton(client, "cmdConn_Test", imgcmdConn_Test, 4200, 1410, 1425, 375);
    lblResult = label(client, "lblResult", {}, kResultRed, Qt::AlignLeft, dotum(9.75), 5700, 1485,
                      900, 240);

    lblMDB_PWD = label(client, "lblMDB_PWD", QStringLiteral("MDB파일암호"), kLabelGrey,
                       Qt::AlignRight, dotum(9), 420, 2010, 1530, 240);
    shaMDB_PWD = frame(client, "shaMDB_PWD", QColor(), 2070, 1950, 2265, 345);
    txtMDB_PWD = fieldBox(client, "txtMDB_PWD", 2115, 1995, 2175, 255);
    // The default password is only a starting value. loadDatabaseSettings replaces it with the
    // stored one, or empties the box when none is stored.
    txtMDB_PWD->setText(QString::fromStdString(defaultMdbPassword()));
    showAsPasswordBox(txtMDB_PWD);
    lblMDB_PWD1 = label(client, "lblMDB_PWD1",
                        QString::fromStdString("기본암호(" + defaultMdbPassword() + ")"),
                        kLabelGrey, Qt::AlignLeft, dotum(9), 4440, 2010, 2250, 240);
    // These stay hidden until Option1_Click shows them for file kind.
    for (QWidget* w :
         std::initializer_list<QWidget*>{txtMDB_PWD, lblMDB_PWD, lblMDB_PWD1, shaMDB_PWD})
        w->hide();
}

// Controls the design keeps outside the window: B's server group below it, the frames of B
// and E to its right.
void SettingsWindow::createOffWindowControls() {
    QWidget* client = centralWidget();
    // The kind-choice product's server group sits around top 6900 twips, below the 6630-twip
    // window, and is hidden as well.
    if (hasKindChoice()) {
        auto* caption = label(client, "Label1(1)", QStringLiteral("DB서버 IP"), kLabelGrey,
                              Qt::AlignRight, dotum(9), 420, 6960, 1530, 240);
        auto* box = frame(client, "Shape3(1)", QColor(), 2070, 6900, 4065, 345);
        txtIP = fieldBox(client, "txtIP", 2115, 6945, 3975, 255);
        auto* warning = new PictureImage(client, QStringLiteral("Image1(0)"));
        warning->setPicture(picture(QStringLiteral("warning_diamond")));
        placeTwips(warning, 2070, 7350, 315, 330);
        auto* notice = label(client, "Label3(1)", QString::fromUtf8(kServerNotice), kNoteBlue,
                             Qt::AlignLeft, dotum(9), 2460, 7410, 6150, 225);
        for (QWidget* w : std::initializer_list<QWidget*>{caption, box, warning, notice})
            w->hide();
    }
    // A placeholder that Form_Load overwrites with the stored or default server.
    txtIP->setText(QStringLiteral("(local)"));
    // A, C and D get no side panels.
    if (!hasKindChoice() && !hasFolderBox())
        return;

    const bool b = hasKindChoice();
    auto* frame1 = new QGroupBox(QStringLiteral("데이터베이스 연결설정(포스)"), client);
    frame1->setObjectName(QStringLiteral("Frame1"));
    // Left 9300 twips lies beyond the 8970-twip outer width, so both group boxes lie right of the
    // visible area.
    placeTwips(frame1, 9300, 150, 8550, 2550);
    label(frame1, "Label6", QStringLiteral("회원엑셀파일 경로"), kLabelGrey, Qt::AlignRight,
          dotum(9.75), 120, 600, 1800, 240);
    // Only the kind-choice product gives these controls indexed names.
    label(frame1, b ? "Label1(0)" : "Label1", QStringLiteral("DB서버 IP"), kLabelGrey,
          Qt::AlignRight, dotum(9.75), 120, 1125, 1800, 240);
    label(frame1, "Label2", QString::fromUtf8(kServerNotice), kNoteBlue, Qt::AlignLeft, dotum(9),
          2040, 1680, 6150, 225);
    frame(frame1, "Shape4", QColor(), 1980, 525, 4065, 345);
    frame(frame1, b ? "Shape3(0)" : "Shape3", QColor(), 1980, 1050, 4065, 345);

    auto* frame2 = new QGroupBox(QStringLiteral("Tolvex 업로드서버 연결정보"), client);
    frame2->setObjectName(QStringLiteral("Frame2"));
    placeTwips(frame2, 9300, 2850, 8550, 2100);
    label(frame2, "Label4", QStringLiteral("회원아이디"), kLabelGrey, Qt::AlignRight, dotum(9.75),
          120, 600, 1350, 240);
    label(frame2, b ? "Label3(0)" : "Label3", QStringLiteral("회원비밀번호"), kLabelGrey,
          Qt::AlignRight, dotum(9.75), 120, 1050, 1350, 240);
    frame(frame2, "Shape1", QColor(), 1560, 525, 2715, 345);
    frame(frame2, "Shape2", QColor(), 1560, 975, 2715, 345);
}

void SettingsWindow::createAccountControls() {
    QWidget* client = centralWidget();
    txtID = fieldBox(client, "txtID", 1665, 3315, 2625, 255);
    // The ID and password boxes each accept at most 15 characters.
    txtID->setMaxLength(15);
    txtPWD = fieldBox(client, "txtPWD", 1665, 3765, 2625, 255);
    txtPWD->setMaxLength(15);
    showAsPasswordBox(txtPWD);

    auto checkBox = [this, client](const char* name, int top) {
        auto* box =
            new PictureCheckBox(client, QString::fromUtf8(name), ListImages, QStringLiteral("1"));
        box->showStatePicture(true);
        placeTwips(box, 4530, top, 195, 195);
        return box;
    };
    auto clickLabel = [client](const char* name, int top, int width) {
        auto* l = new ClickLabel(client, QString::fromUtf8(name));
        placeTwips(l, 4770, top, width, 240);
        return l;
    };
    chkID = checkBox("chkID", 3300);
    chkPWD = checkBox("chkPWD", 3570);
    chkAuto = checkBox("chkAuto", 3840);
    lblID = clickLabel("lblID", 3285, 1050);
    lblPWD = clickLabel("lblPWD", 3555, 1260);
    lblAuto = clickLabel("lblAuto", 3825, 1050);
    // Clicking a caption label clicks its check box.
    chkID->forwardClicksFrom(lblID);
    chkPWD->forwardClicksFrom(lblPWD);
    chkAuto->forwardClicksFrom(lblAuto);

    cmdUpload_ConnTest =
        pictureButton(client, "cmdUpload_ConnTest", imgcmdUpload_ConnTest, 1620, 4140, 3405, 375);
    connect(cmdUpload_ConnTest, &PictureImage::clicked, this,
            [this] { cmdUpload_ConnTest_Click(); });
    // Width 0, because setLabelText sizes it to the sign-in result.
    lblResultTolvex = label(client, "lblResultTolvex", {}, kResultRed, Qt::AlignLeft, dotum(9.75),
                            1650, 4530, 0, 210);
    cmdTolvexSave = pictureButton(client, "cmdTolvexSave", imgcmdSave, 7275, 3390, 1275, 510);
    connect(cmdTolvexSave, &PictureImage::clicked, this, [this] { cmdTolvexSave_Click(); });
}

void SettingsWindow::createBottomControls() {
    QWidget* client = centralWidget();
    auto* sentence = new SignUpSentence(client, QString::fromStdString(webHost()));
    sentence->setObjectName(QStringLiteral("signUpSentence"));
    // As wide as the background picture, so that it is centred under the panels.
    placeTwips(sentence, 0, 4830, 8865, 240);
    lblTolvexLink = new ClickLabel(client, QStringLiteral("lblTolvexLink"));
    // Must follow placeTwips, since hostRect depends on the sentence's width and position. The
    // link label then covers exactly the underlined host.
    lblTolvexLink->setGeometry(sentence->hostRect());
    lblTolvexLink->setCursor(Qt::PointingHandCursor);
    connect(lblTolvexLink, &ClickLabel::clicked, this, [this] { lblTolvexLink_Click(); });

    cmdExit = pictureButton(client, "cmdExit", imgcmdExit, 3615, 5130, 1620, 585);
    connect(cmdExit, &PictureImage::clicked, this, [this] { cmdExit_Click(); });
}

void SettingsWindow::setTabOrder() {
    std::vector<QWidget*> order;
    // Each product has its own order, and in every product the password box comes before the ID
    // box.
    if (hasKindChoice())
        order = {txtPath, txtPWD, txtID, txtIP, Option1_0, Option1_1, txtMDB_PWD};
    else if (hasFolderBox())
        order = {txtPath, txtIP, txtPWD, txtID};
    else
        order = {txtIP, txtPWD, txtID};
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The first box in the order takes focus: txtPath for the kind-choice and folder-box products,
    // txtIP for the others.
    order.front()->setFocus(Qt::OtherFocusReason);
}

} // namespace tolvex::settings
