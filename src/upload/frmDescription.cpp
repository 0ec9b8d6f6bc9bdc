/*
 * Sets up the fixed-size help window that shows one picture. The constructor gives it a title, an
 * icon, the picture and a size in twips. Its window flags leave out the minimise and maximise
 * buttons. paintEvent clears the window to white and draws the picture from the top-left corner.
 */
#include "upload/frmDescription.h"

#include "forms/Pictures.h"
#include "forms/Twips.h"

#include <QPainter>

namespace tolvex::upload {

frmDescription::frmDescription(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::fromUtf8(kFormName));
    setWindowTitle(QStringLiteral("엑셀다른이름으로 저장하기"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(forms::programIcon());
    picture_ = forms::picture(QStringLiteral("excel_save_as_help"));
    // The size is 13395 by 10440 twips, turned into pixels by forms::twipsRect; the window cannot
    // be resized.
    setFixedSize(forms::twipsRect(0, 0, 13395, 10440).size());
}

void frmDescription::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // White comes first so any area the picture does not cover stays white.
    painter.fillRect(rect(), Qt::white);
    painter.drawPixmap(0, 0, picture_);
}

// Centred each time it opens; bringing an open one to the front leaves it where it is.
void frmDescription::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    forms::centerOnScreen(this);
}

} // namespace tolvex::upload
