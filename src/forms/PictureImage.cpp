#include "forms/PictureImage.h"

#include <QMouseEvent>
#include <QPainter>

namespace tolvex::forms {

PictureImage::PictureImage(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void PictureImage::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

QString PictureImage::pictureKey() const {
    return picture_.isNull() ? QString() : QString::number(picture_.cacheKey());
}

void PictureImage::fitToPicture() {
    if (!picture_.isNull())
        resize(picture_.deviceIndependentSize().toSize());
}

void PictureImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

void PictureImage::mousePressEvent(QMouseEvent* event) {
    click_.press(*event);
    emit mouseDown(event->button());
}

void PictureImage::mouseReleaseEvent(QMouseEvent* event) {
    emit mouseUp(event->button());
    if (click_.release(*event, rect()))
        emit clicked();
}

// The second press of a double click is a double click only, as with the original image
// controls: no mouse down and no second click, so a check box toggles once.
void PictureImage::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void PictureImage::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMove(event->buttons());
}

} // namespace tolvex::forms
