/*
 * Runs the sign-in dialog. ID and password boxes each have a grey hint box of the same geometry
 * laid over them, with three picture check boxes, an OK picture button and links to member pages.
 * Form_Load fills the boxes and check boxes from the stored account. The change, focus and
 * event-filter handlers show or hide the hints and keep the OK picture in step with whether both
 * boxes are filled. OK_Click validates the boxes and calls Web_Login. On success, Save_IDPWD
 * stores what the check boxes ask for, then the dialog closes and signInState().LoginOk is set.
 */
#include "signin/frmLogin.h"

#include "core/CurrentError.h"
#include "core/SignInState.h"
#include "forms/ClickLabel.h"
#include "forms/KeyFocus.h"
#include "forms/PasswordBox.h"
#include "forms/PictureArray.h"
#include "forms/PictureButton.h"
#include "forms/PictureCheckBox.h"
#include "forms/Pictures.h"
#include "forms/Twips.h"
#include "forms/TwipsControls.h"
#include "platform/Dialogs.h"
#include "platform/Trim.h"

#include "core/InstallSettings.h"
#include "core/StoredAccount.h"
#include "core/basEnvironment.h"
#include "platform/Browser.h"
#include "service/modMerrowSoap.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <new>
#include <stdexcept>

namespace tolvex::signin {
namespace {

using forms::placeTwips;

using forms::isBlank;
using forms::textOf;

// The boxes of ID and password and their grey hints, which lie over them.
QLineEdit* loginBox(QWidget* parent, const char* name, const QFont& font, int top) {
    // Every box, real or hint, gets the same left, width and height in twips with zero margins. A
    // hint given the same top as its real box therefore covers it exactly.
    QLineEdit* box = forms::textBox(parent, name, font, 1860, top, 2385, 195);
    box->setTextMargins(0, 0, 0, 0);
    box->setContentsMargins(0, 0, 0, 0);
    forms::paintWhite(box);
    return box;
}

} // namespace

frmLogin::frmLogin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Tolvex Ferrix 회원인증"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(forms::programIcon());
    // Form_Initialize: the outer size.
    setFixedSize(forms::clientSizeForOuterTwips(6090, 3870));
    background_ = forms::picture(QStringLiteral("login_background"));
    // Controls must exist before Form_Load writes the stored account into them.
    buildControls();
    Form_Load();
}

void frmLogin::buildControls() {
    // Frame1: the hidden store of the window's pictures.
    ListImages = new forms::PictureArray(this, QStringLiteral("ListImages"));
    // Slots 1 to 3 are the OK button's normal, pressed and inactive pictures, which setOkPicture
    // selects by index. Slots 4 and 5 are the check pictures.
    ListImages->setPicture(1, forms::picture(QStringLiteral("login_ok")));
    ListImages->setPicture(2, forms::picture(QStringLiteral("login_ok_pressed")));
    ListImages->setPicture(3, forms::picture(QStringLiteral("login_ok_inactive")));
    ListImages->setPicture(4, forms::picture(QStringLiteral("check_on")));
    ListImages->setPicture(5, forms::picture(QStringLiteral("check_off")));
    // The register button reads its pictures from this store's slots 0 and 1.
    imgComm = new forms::PictureArray(this, QStringLiteral("imgComm"));
    imgComm->setPicture(0, forms::picture(QStringLiteral("register_button")));
    imgComm->setPicture(1, forms::picture(QStringLiteral("register_button_pressed")));

    txtID = loginBox(this, "txtID", forms::gulim(9.75), 750);
    // Both boxes accept at most 15 characters.
    txtID->setMaxLength(15);
    txtPWD = loginBox(this, "txtPWD", forms::gulim(9.75), 1080);
    txtPWD->setMaxLength(15);
    forms::showAsPasswordBox(txtPWD);

    // The hints are ordinary editable line edits. Unlike txtPWD, txtPWD1 is not a password box, so
    // its hint word stays readable.
    txtID1 = loginBox(this, "txtID1", forms::dotum(9.75), 750);
    txtID1->setText(QStringLiteral("아이디"));
    txtPWD1 = loginBox(this, "txtPWD1", forms::dotum(9.75), 1080);
    txtPWD1->setText(QStringLiteral("비밀번호"));
    for (QLineEdit* hint : {txtID1, txtPWD1}) {
        QPalette palette = hint->palette();
        palette.setColor(QPalette::Text, QColor(192, 192, 192));
        hint->setPalette(palette);
    }

    auto checkBox = [this](const char* name, int left, int top) {
        auto* box = new forms::PictureCheckBox(this, QString::fromUtf8(name), ListImages, "1");
        box->showStatePicture(true);
        placeTwips(box, left, top, 195, 195);
        return box;
    };
    auto label = [this](const char* name, int left, int top, int width, int height) {
        auto* l = new forms::ClickLabel(this, QString::fromUtf8(name));
        placeTwips(l, left, top, width, height);
        return l;
    };
    chkAuto = checkBox("chkAuto", 1800, 375);
    lblAuto = label("lblAuto", 2010, 390, 900, 180);
    chkID = checkBox("chkID", 1800, 1470);
    lblID = label("lblID", 2040, 1470, 900, 240);
    chkPWD = checkBox("chkPWD", 3090, 1470);
    lblPWD = label("lblPWD", 3330, 1470, 1080, 180);
    chkAuto->forwardClicksFrom(lblAuto);
    chkID->forwardClicksFrom(lblID);
    chkPWD->forwardClicksFrom(lblPWD);

    OK = new forms::PictureButton(this, QStringLiteral("OK"));
    // OK starts with the normal picture. The first text change or mouse event switches it through
    // setOkPicture.
    OK->setPicture(ListImages->picture(1));
    placeTwips(OK, 4410, 690, 795, 660);
    cmdRegister = new forms::PictureButton(this, QStringLiteral("cmdRegister"), imgComm);
    placeTwips(cmdRegister, 3660, 2580, 1590, 375);
    lblIDFind = label("lblIDFind", 1590, 2100, 1095, 255);
    lblFindPwd = label("lblFindPwd", 3000, 2100, 1365, 255);
    for (QWidget* link : {static_cast<QWidget*>(lblIDFind), static_cast<QWidget*>(lblFindPwd),
                          static_cast<QWidget*>(cmdRegister)})
        link->setCursor(Qt::PointingHandCursor);

    // Tab indexes: txtID 0, txtPWD1 1, txtID1 4, txtPWD 5.
    setTabOrder(txtID, txtPWD1);
    // The tab cycle is txtID, txtPWD1, txtID1, txtPWD, then back to txtID. Tab from the ID box
    // lands on the password hint, whose focus handler passes the focus to txtPWD. Tab from there
    // wraps to the ID box.
    setTabOrder(txtPWD1, txtID1);
    setTabOrder(txtID1, txtPWD);
    setTabOrder(txtPWD, txtID);

    connect(txtID, &QLineEdit::textChanged, this, [this] { txtID_Change(); });
    connect(txtPWD, &QLineEdit::textChanged, this, [this] { txtPWD_Change(); });
    connect(txtPWD1, &QLineEdit::textChanged, this, [this] { txtPWD1_Change(); });

    for (QLineEdit* box : {txtID, txtPWD}) {
        forms::onKeyDown(box, [this, box](int code) { forms::KeyNav(code, box, txtID, txtPWD); });
        // Without mouse tracking, a line edit gets move events only while a button is held. The
        // event filter needs every move over the boxes.
        box->setMouseTracking(true);
        box->installEventFilter(this);
    }
    // Enter in the password box signs in, after the navigation has run.
    forms::onKeyDown(txtPWD, [this](int code) {
        if (code == forms::kKeyReturn)
            OK_Click();
    });
    forms::onGotFocus(txtID, [this] { txtID_GotFocus(); });
    forms::onGotFocus(txtPWD, [this] { txtPWD_GotFocus(); });
    forms::onLostFocus(txtID, [this] { txtID_LostFocus(); });
    forms::onLostFocus(txtPWD, [this] { txtPWD_LostFocus(); });
    // A hint that takes the focus, by tab or by click, hands it straight to its real box.
    forms::onGotFocus(txtID1, [this] { txtID1_Enter(); });
    forms::onGotFocus(txtPWD1, [this] { txtPWD1_Enter(); });
    // Lets the event filter see left-button releases on the hints.
    txtID1->installEventFilter(this);
    txtPWD1->installEventFilter(this);

    // A press or a move over OK shows the pressed picture. A release or any other event shows the
    // normal one, and the inactive one is used while a box is blank.
    connect(OK, &forms::PictureImage::mouseDown, this,
            [this](Qt::MouseButton) { setOkPicture(OkEvent::MouseDown); });
    connect(OK, &forms::PictureImage::mouseMove, this,
            [this](Qt::MouseButtons) { setOkPicture(OkEvent::MouseMove); });
    connect(OK, &forms::PictureImage::mouseUp, this,
            [this](Qt::MouseButton) { setOkPicture(OkEvent::MouseUp); });
    connect(OK, &forms::PictureImage::clicked, this, [this] { OK_Click(); });

    // Each link opens the member page for its title code: registration, ID search or password
    // search.
    connect(cmdRegister, &forms::PictureImage::clicked, this, [this] { openMemberPage("J0201"); });
    connect(lblIDFind, &forms::ClickLabel::clicked, this, [this] { openMemberPage("J0301"); });
    connect(lblFindPwd, &forms::ClickLabel::clicked, this, [this] { openMemberPage("J0401"); });
}

void frmLogin::Form_Load() {
    try {
        StoredAccount account;
        // With automatic sign-in, both values are filled in and only chkAuto is forced. chkID and
        // chkPWD keep the state they were created with.
        if (account.automatic()) {
            forms::setText(txtID, account.id());
            forms::setText(txtPWD, account.password());
            chkAuto->forceState(true);
        } else {
            // Without automatic sign-in, the password is cleared first and refilled only if the
            // account keeps it.
            txtPWD->clear();
            chkAuto->forceState(false);
            if (account.keepsId()) {
                chkID->forceState(true);
                forms::setText(txtID, account.id());
            } else {
                chkID->forceState(false);
                txtID->clear();
            }
            if (account.keepsPassword()) {
                chkPWD->forceState(true);
                forms::setText(txtPWD, account.password());
            } else {
                chkPWD->forceState(false);
                txtPWD->clear();
            }
        }
    } catch (...) {
        // Any failure while reading the account is logged, and the dialog opens with whatever had
        // been filled so far.
        const ErrorInfo error = currentError();
        Error_Log(error.number, "Form_Load", "", error.description);
    }
}

bool frmLogin::bothFilled() const {
    return !isBlank(txtID) && !isBlank(txtPWD);
}

// The index starts at 3, the inactive picture, and stays there unless both boxes are filled. With
// both filled, a MouseDown or MouseMove picks 2 and anything else picks 1.
void frmLogin::setOkPicture(OkEvent event) {
    int index = 3;
    if (bothFilled())
        index = (event == OkEvent::MouseDown || event == OkEvent::MouseMove) ? 2 : 1;
    forms::Image_State(OK, index, ListImages);
}

void frmLogin::txtID_Change() {
    // Blanking the ID also clears the password and unchecks automatic sign-in. The hint is raised
    // so it is drawn above its box again.
    if (isBlank(txtID)) {
        txtPWD->clear();
        chkAuto->forceState(false);
        txtID1->show();
        txtID1->raise();
    } else {
        txtID1->hide();
    }
    setOkPicture(OkEvent::Other);
}

void frmLogin::txtPWD_Change() {
    if (isBlank(txtPWD)) {
        txtPWD1->show();
        txtPWD1->raise();
    } else {
        txtPWD1->hide();
    }
    setOkPicture(OkEvent::Other);
}

void frmLogin::txtPWD1_Change() {
    // Typing into the password hint while the password box is empty keeps the hint visible.
    if (isBlank(txtPWD))
        txtPWD1->show();
}

void frmLogin::txtID_GotFocus() {
    // Getting the focus hides the hint even when the box is blank. The hint returns only when the
    // focus leaves.
    forms::FocusIn(txtID, forms::kImeAlpha);
    txtID1->hide();
}

void frmLogin::txtPWD_GotFocus() {
    forms::FocusIn(txtPWD, forms::kImeAlpha);
    txtPWD1->hide();
}

void frmLogin::txtID_LostFocus() {
    forms::FocusOut(forms::FocusControl());
    // Running the change handler again on a blank box brings its hint back.
    if (isBlank(txtID))
        txtID_Change();
}

void frmLogin::txtPWD_LostFocus() {
    // Hidden first, then shown again by txtPWD_Change only if the password is blank.
    txtPWD1->hide();
    forms::FocusOut(forms::FocusControl());
    if (isBlank(txtPWD))
        txtPWD_Change();
}

void frmLogin::txtID1_Enter() {
    txtID1->hide();
    txtID->setFocus(Qt::OtherFocusReason);
}

void frmLogin::txtPWD1_Enter() {
    txtPWD->setFocus(Qt::OtherFocusReason);
    txtPWD1->hide();
}

void frmLogin::OK_Click() {
    try {
        // A blank box takes the focus and no sign-in request is sent.
        if (isBlank(txtID)) {
            txtID->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (isBlank(txtPWD)) {
            txtPWD->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Trimmed values are what get sent and stored.
        const std::string id = forms::trimmedText(txtID);
        const std::string password = forms::trimmedText(txtPWD);
        std::string message;
        if (!Web_Login(id, password, message)) {
            showMessage("로그인이 실패하였습니다. (" + message + ")", "회원인증",
                        MsgIcon::Information, MsgButtons::Ok);
            // Clearing the ID runs txtID_Change, which also shows the ID hint and unchecks
            // automatic sign-in.
            txtID->clear();
            txtPWD->clear();
            // The ID box may hold the focus already; it still hides its hint.
            const bool alreadyFocused = focusWidget() == txtID;
            // setFocus on the widget that already has the focus sends no focus-in event. The
            // got-focus handler is then called directly so the hint that was just shown is hidden
            // again.
            txtID->setFocus(Qt::OtherFocusReason);
            if (alreadyFocused)
                txtID_GotFocus();
            return;
        }
        // Save_IDPWD catches its own errors, so a failed save never stops the dialog from closing
        // or the flag from being set.
        Save_IDPWD(id, password);
        close();
        signInState().LoginOk = true;
    } catch (...) {
        const ErrorInfo error = currentError();
        showMessage("로그인중 발생한 오류 입니다.", "로그인오류", MsgIcon::Information,
                    MsgButtons::Ok);
        Error_Log(error.number, "OK_Click", "", error.description);
    }
}

void frmLogin::Save_IDPWD(const std::string& id, const std::string& password) {
    try {
        StoredAccount account;
        // Automatic sign-in stores the ID and password and returns early. The keep-ID and
        // keep-password flags are not written in this case.
        if (chkAuto->isChecked()) {
            account.setId(id);
            account.setPassword(password);
            account.setAutomatic(true);
            return;
        }
        const bool keepId = chkID->isChecked();
        const bool keepPassword = chkPWD->isChecked();
        // Values the user did not ask to keep are stored as empty strings. For example, with chkID
        // on and chkPWD off, the ID is saved and the password becomes "" with keepsPassword false.
        account.setId(keepId ? id : std::string());
        account.setKeepsId(keepId);
        account.setPassword(keepPassword ? password : std::string());
        account.setKeepsPassword(keepPassword);
        account.setAutomatic(false);
    } catch (...) {
        const ErrorInfo error = currentError();
        Error_Log(error.number, "Save_IDPWD", "", error.description);
    }
}

void frmLogin::openMemberPage(const char* titleCode) {
    browser().open(MemberPageUrl(titleCode));
}

void frmLogin::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawPixmap(0, 0, background_);
}

void frmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The dialog is centred and focuses the ID box on every show, which runs txtID_GotFocus and
    // hides the ID hint.
    forms::centerOnScreen(this);
    txtID->setFocus(Qt::ActiveWindowFocusReason);
}

void frmLogin::keyPressEvent(QKeyEvent* event) {
    // The window has no cancel button: Escape does not close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Escape never reaches QDialog::keyPressEvent, whose handling would reject the dialog. All
    // other keys do.
    QDialog::keyPressEvent(event);
}

bool frmLogin::eventFilter(QObject* watched, QEvent* event) {
    // When the pointer moves over a box, OK goes back from the pressed picture to the normal or
    // inactive one.
    if (event->type() == QEvent::MouseMove && (watched == txtID || watched == txtPWD))
        setOkPicture(OkEvent::Other);
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A click on a hint hands the focus to its box.
        if (watched == txtID1)
            txtID1_Enter();
        else if (watched == txtPWD1)
            txtPWD1_Enter();
    }
    // Passing every event on to the base class lets the boxes and hints handle their own events as
    // usual.
    return QDialog::eventFilter(watched, event);
}

} // namespace tolvex::signin
