#pragma once

#include "forms/LeftClick.h"

#include <QLabel>

namespace tolvex::forms {

// A label (transparent unless given a back colour) that reports a left click over it.
// Without text it is the invisible click area laid over a caption painted in the background.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(QWidget* parent = nullptr, const QString& name = {},
                        const QString& text = {});

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    LeftClick click_;
};

} // namespace tolvex::forms
