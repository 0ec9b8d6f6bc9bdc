#include "forms/ClickLabel.h"

#include <QMouseEvent>

namespace tolvex::forms {

ClickLabel::ClickLabel(QWidget* parent, const QString& name, const QString& text)
    : QLabel(text, parent) {
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        leftDown_ = true;
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const bool wasDown = leftDown_;
    leftDown_ = false;
    if (wasDown && rect().contains(event->position().toPoint()))
        emit clicked();
}

// As with the pictures: the second press of a double click clicks nothing.
void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace tolvex::forms
