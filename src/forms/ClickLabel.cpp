#include "forms/ClickLabel.h"

#include <QMouseEvent>

namespace tolvex::forms {

ClickLabel::ClickLabel(QWidget* parent, const QString& name, const QString& text)
    : QLabel(text, parent) {
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    click_.press(*event);
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (click_.release(*event, rect()))
        emit clicked();
}

// As with the pictures: the second press of a double click clicks nothing.
void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace tolvex::forms
