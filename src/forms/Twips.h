#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace tolvex::forms {

// Layouts are given in twips: 15 twips a pixel at 96 dpi. Qt scales the logical pixels
// on high-dpi screens, so these are logical pixels.
inline constexpr int kTwipsPerPixel = 15;

int twipsToPixels(int twips);
QRect twipsRect(int left, int top, int width, int height);

// Places a control at left, top, width, height in twips within its parent's client area.
void placeTwips(QWidget* control, int left, int top, int width, int height);

// The client size of a window whose outer size (title bar and borders included) is given in
// twips, as a Windows window with a standard caption and border would have it.
QSize clientSizeForOuterTwips(int width, int height);
void setOuterSizeTwips(QWidget* window, int width, int height);
void setClientSizeTwips(QWidget* window, int width, int height);

void moveToScreenTopLeft(QWidget* window);
void centerOnScreen(QWidget* window);

} // namespace tolvex::forms
