#pragma once

#include <QMouseEvent>
#include <QRect>

namespace tolvex::forms {

// What the controls count as a click: a left press, then a left release over the control.
class LeftClick {
public:
    void press(const QMouseEvent& event) {
        if (event.button() == Qt::LeftButton)
            down_ = true;
    }
    // True when this release ends a click inside area.
    bool release(const QMouseEvent& event, const QRect& area) {
        if (event.button() != Qt::LeftButton)
            return false;
        const bool wasDown = down_;
        down_ = false;
        return wasDown && area.contains(event.position().toPoint());
    }

private:
    bool down_ = false;
};

} // namespace tolvex::forms
