#pragma once

#include "forms/LeftClick.h"

#include <QPixmap>
#include <QWidget>

namespace tolvex::forms {

// An image control: shows its picture at its natural size from the top-left corner, the same
// whether enabled or not, and reports mouse events. A click is a left press and release over
// the control. A disabled control receives no mouse events and so reacts to nothing.
class PictureImage : public QWidget {
    Q_OBJECT
public:
    explicit PictureImage(QWidget* parent = nullptr, const QString& name = {});

    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }
    // Identifies the shown picture, to compare with PictureArray::key.
    QString pictureKey() const;
    // Makes the control as large as its picture.
    void fitToPicture();

signals:
    void mouseDown(Qt::MouseButton button);
    void mouseUp(Qt::MouseButton button);
    void mouseMove(Qt::MouseButtons buttons);
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
    LeftClick click_;
};

} // namespace tolvex::forms
