/*
 * Builds the wait window as a fixed 380 by 96 pixel tool window, with a bold centred notice above
 * a busy bar and margins that leave the painted frame visible. Its flags and attributes keep it on
 * top and out of the focus chain even while shown. placeOnScreen centres it on the primary
 * screen's free area, and paintEvent draws the pale fill, the blue top strip and the border.
 */
#include "splash/SplashWindow.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace tolvex::splash {

SplashWindow::SplashWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qarin_LoadingEx"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(380, 96);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(10);
    auto* text =
        new QLabel(QStringLiteral("Tolvex 주소록 전송중입니다. 잠시만 기다려 주세요..."), this);
    text->setObjectName(QStringLiteral("lblWait"));
    QFont font(QStringLiteral("돋움"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    text->setFont(font);
    text->setAlignment(Qt::AlignCenter);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
    text->setPalette(palette);
    layout->addWidget(text);

    // A busy bar: there is no progress to report, only that the program is working.
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("barBusy"));
    // A 0 to 0 range puts the bar into Qt's busy animation with no value.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(14);
    layout->addWidget(bar);
}

void SplashWindow::placeOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // With a 1920 by 1040 area at the origin, the area centre (959, 519) minus the window's centre
    // (189, 47) moves the window to (770, 472).
    move(area.center() - rect().center());
}

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xF4, 0xF8, 0xFC));
    painter.fillRect(QRect(0, 0, width(), 4), QColor(0x40, 0x8D, 0xC6));
    painter.setPen(QColor(0x93, 0xBE, 0xDE));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace tolvex::splash
