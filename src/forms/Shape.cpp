/*
 * A passive rectangle widget that paints an optional fill and frame and remembers a width set in
 * twips exactly, so code that writes and reads twips gets back the same number despite pixel
 * rounding.
 */
#include "forms/Shape.h"

#include "forms/Twips.h"

#include <QPainter>

namespace tolvex::forms {

Shape::Shape(QWidget* parent, const QString& name, const QColor& fill, const QColor& frame)
    : QWidget(parent), fill_(fill), frame_(frame) {
    setObjectName(name);
    // Clicks pass through to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Shape::setFillColor(const QColor& fill) {
    fill_ = fill;
    update();
}

void Shape::setFrameColor(const QColor& frame) {
    frame_ = frame;
    update();
}

void Shape::setWidthTwips(int twips) {
    widthTwips_ = twips;
    resize(twipsToPixels(twips), height());
}

int Shape::widthTwips() const {
    // Example: after setWidthTwips(1000) this returns 1000 even though the pixel width was
    // rounded; before any set it is derived from the pixel width.
    return widthTwips_ >= 0 ? widthTwips_ : width() * kTwipsPerPixel;
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An invalid colour means no fill, and likewise no frame below.
    if (fill_.isValid())
        painter.fillRect(rect(), fill_);
    if (frame_.isValid()) {
        painter.setPen(frame_);
        // The one-pixel inset keeps the outline inside the widget: on a 100x50 shape it runs from
        // 0 to 99 across and 0 to 49 down.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace tolvex::forms
