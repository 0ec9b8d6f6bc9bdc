#pragma once

#include "core/PosProducts.h"
#include "settings/SettingsLayout.h"

#include <QMainWindow>
#include <QPixmap>

#include <string>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace tolvex::forms {
class ClickLabel;
class PictureArray;
class PictureButton;
class PictureCheckBox;
class PictureImage;
class Shape;
} // namespace tolvex::forms

namespace tolvex::settings {

// The one design of the five settings windows: the POS database half above, the stored
// service account below, the sign-up link, the close button and the administrator menu, for
// the product it is made for. Controls carry their design names as object names
// ("Label1(1)" for an element of a control array); those of the client area are children of
// centralWidget(), whose top-left corner their positions count from.
class SettingsWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SettingsWindow(Product product, QWidget* parent = nullptr);

    const PosProduct& product() const { return product_; }

protected:
    void Form_Load();

    // Account half.
    void cmdTolvexSave_Click();
    void Save_IDPWD();
    void cmdUpload_ConnTest_Click();
    void lblTolvexLink_Click();
    void cmdExit_Click();
    void mnuConfig_Click();

    // Database half.
    void loadDatabaseSettings();
    void cmdConn_Test_Click();
    void cmdPath_Click();
    void cmdSave_Click();
    void Option1_Click();

private:
    // B chooses between SQL Server and an Access file.
    bool hasKindChoice() const { return product_.connector == ConnectorKind::SqlServerOrAccess; }
    bool hasFolderBox() const { return layout_.hasFolderBox; }
    // The MySQL product signs in with its login only and keeps no workbook folder.
    bool isMySql() const { return product_.connector == ConnectorKind::MySql; }
    bool sqlServerKindSelected() const;

    void createPictureStores();
    void createDatabaseControls();
    void createKindControls();
    void createOffWindowControls();
    void createAccountControls();
    void createBottomControls();
    void setTabOrder();
    void cmdPathWorkbookFolder();
    void cmdPathMdbFile();

    const PosProduct& product_;
    const SettingsLayout& layout_;

    forms::PictureArray* ListImages = nullptr;
    forms::PictureArray* imgcmdSave = nullptr;
    forms::PictureArray* imgcmdUpload_ConnTest = nullptr;
    forms::PictureArray* imgcmdExit = nullptr;
    forms::PictureArray* imgcmdConn_Test = nullptr;
    forms::PictureArray* imgcmdPath = nullptr;

    QAction* mnuConfig = nullptr;

    QLineEdit* txtID = nullptr;
    QLineEdit* txtPWD = nullptr;
    forms::PictureCheckBox* chkID = nullptr;
    forms::PictureCheckBox* chkPWD = nullptr;
    forms::PictureCheckBox* chkAuto = nullptr;
    forms::ClickLabel* lblID = nullptr;
    forms::ClickLabel* lblPWD = nullptr;
    forms::ClickLabel* lblAuto = nullptr;
    forms::PictureButton* cmdUpload_ConnTest = nullptr;
    QLabel* lblResultTolvex = nullptr;
    forms::PictureButton* cmdTolvexSave = nullptr;
    forms::ClickLabel* lblTolvexLink = nullptr;
    forms::PictureButton* cmdExit = nullptr;

    QLineEdit* txtIP = nullptr;
    QLineEdit* txtPath = nullptr;
    forms::PictureButton* cmdPath = nullptr;
    forms::PictureButton* cmdConn_Test = nullptr;
    QLabel* lblResult = nullptr;
    forms::PictureButton* cmdSave = nullptr;

    QRadioButton* Option1_0 = nullptr; // "MSSQL"
    QRadioButton* Option1_1 = nullptr; // "MDB"
    QLabel* lblPath = nullptr;
    QLabel* lblNotice = nullptr;
    QLineEdit* txtMDB_PWD = nullptr;
    QLabel* lblMDB_PWD = nullptr;
    QLabel* lblMDB_PWD1 = nullptr;
    forms::Shape* shaMDB_PWD = nullptr;
};

} // namespace tolvex::settings
