/*
 * Connects the bottom row of picture buttons to their handlers. The payment, message and address
 * list buttons each open one service page by its fixed code. The settings button shows the
 * product's settings window by name, and the help button shows the description window by its form
 * name.
 */
#include "upload/UploadWindow.h"

#include "forms/FormRegistry.h"
#include "forms/PictureButton.h"
#include "forms/ProductWindows.h"
#include "upload/ServicePage.h"
#include "upload/frmDescription.h"

namespace tolvex::upload {

void UploadWindow::connectBottomButtons() {
    connect(cmdTolvex_Payment, &forms::PictureImage::clicked, this,
            &UploadWindow::cmdTolvex_Payment_Click);
    connect(cmdTolvex_SendMessage, &forms::PictureImage::clicked, this,
            &UploadWindow::cmdTolvex_SendMessage_Click);
    connect(cmdTolvexAddressList, &forms::PictureImage::clicked, this,
            &UploadWindow::cmdTolvexAddressList_Click);
    connect(cmdConfig, &forms::PictureImage::clicked, this, &UploadWindow::cmdConfig_Click);
    // Only C and E connect cmdDetail; B's button stays hidden and unconnected, and A and D leave
    // it null.
    if (layout_.hasWorkbookHint)
        connect(cmdDetail, &forms::PictureImage::clicked, this, &UploadWindow::cmdDetail_Click);
}

void UploadWindow::cmdTolvex_Payment_Click() {
    openServicePage(kPaymentPage);
}

void UploadWindow::cmdTolvex_SendMessage_Click() {
    openServicePage(kSendMessagePage);
}

void UploadWindow::cmdTolvexAddressList_Click() {
    openServicePage(kAddressListPage);
}

void UploadWindow::cmdConfig_Click() {
    forms::showForm(forms::settingsWindowName(product_.product));
}

void UploadWindow::cmdDetail_Click() {
    forms::showForm(QString::fromUtf8(frmDescription::kFormName));
}

} // namespace tolvex::upload
