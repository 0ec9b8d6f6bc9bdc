/*
 * Converts twip layouts to Qt logical pixels and applies them. twipsToPixels is the one rounding
 * step that twipsRect, placeTwips and the window-sizing helpers all go through, and two further
 * helpers place a window on its screen's available area.
 */
#include "forms/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace tolvex::forms {
namespace {
// Caption and border of a standard Windows window, in pixels.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 34;
} // namespace

// Rounds to the nearest pixel, halves away from zero: 22 twips is 1.47, giving 1; 23 is 1.53,
// giving 2; 1440 gives 96.
int twipsToPixels(int twips) {
    return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

void placeTwips(QWidget* control, int left, int top, int width, int height) {
    if (control)
        control->setGeometry(twipsRect(left, top, width, height));
}

// Subtracts the frame from the outer size: 4800 by 3600 twips is 320 by 240 pixels, leaving a
// client size of 312 by 206.
QSize clientSizeForOuterTwips(int width, int height) {
    return {twipsToPixels(width) - kFrameWidth, twipsToPixels(height) - kFrameHeight};
}

void setOuterSizeTwips(QWidget* window, int width, int height) {
    window->resize(clientSizeForOuterTwips(width, height));
}

void setClientSizeTwips(QWidget* window, int width, int height) {
    window->resize(twipsToPixels(width), twipsToPixels(height));
}

void moveToScreenTopLeft(QWidget* window) {
    // Falls back to the primary screen, and to the point 0, 0 when there is no screen at all.
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    window->move(screen ? screen->availableGeometry().topLeft() : QPoint(0, 0));
}

void centerOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Before the window is shown, its frame geometry may not include the frame yet, so the larger
    // of frame and client size is centred; 320 by 240 in a 1920 by 1040 area at the origin lands
    // at 800, 400.
    const QSize outer = window->frameGeometry().size().expandedTo(window->size());
    window->move(area.x() + (area.width() - outer.width()) / 2,
                 area.y() + (area.height() - outer.height()) / 2);
}

} // namespace tolvex::forms
