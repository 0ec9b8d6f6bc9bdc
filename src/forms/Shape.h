#pragma once

#include <QColor>
#include <QWidget>

namespace tolvex::forms {

// A drawn rectangle: an optional fill and an optional one-pixel frame. Takes no mouse input.
class Shape : public QWidget {
    Q_OBJECT
public:
    Shape(QWidget* parent, const QString& name, const QColor& fill, const QColor& frame);

    void setFillColor(const QColor& fill);
    void setFrameColor(const QColor& frame);
    QColor fillColor() const { return fill_; }
    QColor frameColor() const { return frame_; }

    // The width in twips as code sets and reads it, kept exactly; the left edge stays and the
    // pixels follow, rounded. Before any set it is the placed width.
    void setWidthTwips(int twips);
    int widthTwips() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor frame_;
    int widthTwips_ = -1;
};

} // namespace tolvex::forms
