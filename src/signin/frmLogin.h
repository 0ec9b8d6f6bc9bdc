/*
 * Declares the sign-in dialog as a QDialog that paints its own background and handles show, key
 * and filtered events itself. It keeps two sets of ID and password line edits, three picture check
 * boxes with a click label for each, two picture buttons and two more click labels, each held as a
 * pointer that starts null. Handlers are named after a control and its event, and setOkPicture
 * picks the OK button's picture from one of the four OkEvent kinds.
 */
#pragma once

#include <QDialog>
#include <QPixmap>

#include <string>

// Only pointers to these types are held, so forward declarations are enough.
class QLineEdit;

namespace tolvex::forms {
class ClickLabel;
class PictureArray;
class PictureButton;
class PictureCheckBox;
} // namespace tolvex::forms

namespace tolvex::signin {

// The sign-in window: ID and password, the remember and automatic sign-in boxes, the member
// pages. A successful sign-in stores the account, closes the window and sets LoginOk.
class frmLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmLogin(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class OkEvent { MouseDown, MouseMove, MouseUp, Other };

    void buildControls();
    void Form_Load();
    void OK_Click();
    void Save_IDPWD(const std::string& id, const std::string& password);
    void setOkPicture(OkEvent event);
    bool bothFilled() const;

    void txtID_Change();
    void txtPWD_Change();
    void txtPWD1_Change();
    void txtID_GotFocus();
    void txtPWD_GotFocus();
    void txtID_LostFocus();
    void txtPWD_LostFocus();
    void txtID1_Enter();
    void txtPWD1_Enter();
    void openMemberPage(const char* titleCode);

    // Held by value, which is why QPixmap is included in full.
    QPixmap background_;

    forms::PictureArray* ListImages = nullptr;
    forms::PictureArray* imgComm = nullptr;

    QLineEdit* txtID = nullptr;
    QLineEdit* txtPWD = nullptr;
    QLineEdit* txtID1 = nullptr;
    QLineEdit* txtPWD1 = nullptr;
    forms::PictureCheckBox* chkAuto = nullptr;
    forms::PictureCheckBox* chkID = nullptr;
    forms::PictureCheckBox* chkPWD = nullptr;
    forms::ClickLabel* lblAuto = nullptr;
    forms::ClickLabel* lblID = nullptr;
    forms::ClickLabel* lblPWD = nullptr;
    forms::PictureButton* OK = nullptr;
    forms::PictureButton* cmdRegister = nullptr;
    forms::ClickLabel* lblIDFind = nullptr;
    forms::ClickLabel* lblFindPwd = nullptr;
};

} // namespace tolvex::signin
