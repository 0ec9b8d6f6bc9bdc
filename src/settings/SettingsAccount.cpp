// The account half of the settings windows, their loading, the sign-up link, the close button
// and the administrator menu.
#include "settings/SettingsWindow.h"

#include "core/CurrentError.h"
#include "core/InstallSettings.h"
#include "core/StoredAccount.h"
#include "core/basEnvironment.h"
#include "forms/FormRegistry.h"
#include "forms/PictureCheckBox.h"
#include "forms/ProductWindows.h"
#include "forms/Twips.h"
#include "platform/Browser.h"
#include "platform/Dialogs.h"
#include "service/modMerrowSoap.h"
#include "settings/SettingsControls.h"

#include <QLabel>
#include <QLineEdit>

#include <exception>

namespace tolvex::settings {

using namespace tolvex::forms;

namespace {

// Every required-field warning uses the same title and the information icon.
void requiredBox(const char* text) {
    showMessage(text, "필수입력", MsgIcon::Information);
}

} // namespace

void SettingsWindow::Form_Load() {
    try {
        // Database settings are loaded first, then the stored account. When both ID and password
        // are filled, a sign-in test runs at once so lblResultTolvex already shows its result.
        // That test goes through Web_Login and so replaces the shared sign-in state.
        forms::moveToScreenTopLeft(this);
        loadDatabaseSettings();
        StoredAccount account;
        chkAuto->forceState(account.automatic());
        chkID->forceState(account.keepsId());
        chkPWD->forceState(account.keepsPassword());
        setText(txtID, account.id());
        setText(txtPWD, account.password());
        // Runs before the window is first shown.
        if (!isBlank(txtID) && !isBlank(txtPWD))
            cmdUpload_ConnTest_Click();
    } catch (...) {
        const ErrorInfo error = currentError();
        Error_Log(error.number, "Form_Load", "", error.description);
    }
}

void SettingsWindow::cmdTolvexSave_Click() {
    try {
        // The ID is checked before the password, so with both blank only the ID warning appears.
        // Focus moves to the box only when it is visible.
        if (isBlank(txtID)) {
            requiredBox("회원아이디가 입력되지 않았습니다.");
            if (txtID->isVisible())
                txtID->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (isBlank(txtPWD)) {
            requiredBox("회원비밀번호가 입력되지 않았습니다.");
            if (txtPWD->isVisible())
                txtPWD->setFocus(Qt::OtherFocusReason);
            return;
        }
        Save_IDPWD();
        showMessage("Tolvex 접속환경 저장성공", "저장성공", MsgIcon::Information);
    } catch (const std::exception&) {
        showMessage("자료저장중 발생한 오류 입니다.", "저장실패", MsgIcon::Information);
    }
}

void SettingsWindow::Save_IDPWD() {
    try {
        StoredAccount account;
        account.setAutomatic(chkAuto->isChecked());
        account.setKeepsId(chkID->isChecked());
        account.setKeepsPassword(chkPWD->isChecked());
        // Stored trimmed, matching the trimmed text that the sign-in test sends.
        account.setId(trimmedText(txtID));
        account.setPassword(trimmedText(txtPWD));
    } catch (...) {
        const ErrorInfo error = currentError();
        Error_Log(error.number, "Save_IDPWD", "", error.description);
    }
}

void SettingsWindow::cmdUpload_ConnTest_Click() {
    std::string message;
    // The label reads, for example, "접속성공(회원인증 - 성공)". The bracketed message comes from Web_Login
    // whether the sign-in succeeds or fails.
    const bool signedIn = Web_Login(trimmedText(txtID), trimmedText(txtPWD), message);
    setLabelText(lblResultTolvex,
                 QString::fromStdString((signedIn ? "접속성공(" : "접속실패(") + message + ")"));
}

void SettingsWindow::lblTolvexLink_Click() {
    browser().open(MemberPageUrl("J0201"));
}

void SettingsWindow::cmdExit_Click() {
    close();
}

void SettingsWindow::mnuConfig_Click() {
    InputBoxRequest request;
    request.prompt = "관리자용 비밀번호를 입력해 주세요.";
    request.title = "POS 프로그램선택";
    request.masked = true;
    // value_or turns a dismissed input box into an empty answer.
    const std::string answer = dialogs().inputBox(request).value_or(std::string());
    // An empty answer is Cancel, whatever the code setting holds.
    if (answer.empty() || answer != adminCode())
        return;
    // On the right code the main form is shown, the product's upload window is unloaded and this
    // window closes, in that order.
    forms::showForm(QStringLiteral("MainForm"));
    forms::unloadForm(forms::uploadWindowName(product_.product));
    close();
}

} // namespace tolvex::settings
