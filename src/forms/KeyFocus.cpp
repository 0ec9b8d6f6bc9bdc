/*
 * Adds keyboard navigation and focus handling to controls. Each control gets one EventHooks child
 * that filters its events, turns key presses into key codes and calls the key-down, got-focus and
 * lost-focus handlers registered for it. KeyNav moves focus to a previous or next control on
 * arrows and Return. FocusIn selects a box's text, sets its input hints and records the control
 * and its back colour, and FocusOut repaints with that recorded colour. The recorded control and
 * colour are file-wide, so FocusOut restores whatever FocusIn last recorded. wireTextBox ties
 * these together for a line edit.
 */
#include "forms/KeyFocus.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <vector>

namespace tolvex::forms {
namespace {

// Becomes null by itself when the recorded control is deleted.
QPointer<QWidget> focusControl;
QColor focusBackColor;

// Holds the mode FocusIn was given, read back by imeModeOf.
const char* const kImeModeProperty = "tolvexImeMode";

void giveFocus(QWidget* target, bool onlyWhenEnabled) {
    if (!target)
        return;
    if (onlyWhenEnabled && !target->isEnabled())
        return;
    // A control that cannot take the focus (hidden, disabled) is skipped silently.
    if (!target->isVisible() || !target->isEnabled())
        return;
    target->setFocus(Qt::OtherFocusReason);
}

class EventHooks : public QObject {
public:
    // As a child of the control it is deleted with it; the object name is how hooksOf finds it
    // again.
    explicit EventHooks(QWidget* control) : QObject(control) {
        setObjectName(QStringLiteral("tolvexEventHooks"));
        control->installEventFilter(this);
    }

    std::vector<std::function<void(int)>> keyDown;
    std::vector<std::function<void()>> gotFocus;
    std::vector<std::function<void()>> lostFocus;

protected:
    // Another window (a message box, a pop-up) taking the front keeps the control focused
    // within its own window; the handlers see nothing of it.
    static bool isWindowSwitch(QEvent* event) {
        // Only called for FocusIn and FocusOut events, which are QFocusEvents.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent())
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int code = vbKeyCode(static_cast<QKeyEvent*>(event));
            for (const auto& handler : keyDown)
                handler(code);
            break;
        }
        case QEvent::FocusIn: {
            // The control's own window coming back to the front is no focus change.
            const bool returning = suspended_ && isWindowSwitch(event);
            suspended_ = false;
            if (!returning)
                for (const auto& handler : gotFocus)
                    handler();
            break;
        }
        case QEvent::FocusOut:
            if (isWindowSwitch(event)) {
                suspended_ = true;
                break;
            }
            for (const auto& handler : lostFocus)
                handler();
            break;
        default:
            break;
        }
        // Never consumes the event, so the control still types the key and changes focus itself.
        return false;
    }

private:
    bool suspended_ = false;
};

EventHooks* hooksOf(QWidget* control) {
    // Direct children only, so a nested widget's hooks are not taken for this control's.
    if (auto* hooks = control->findChild<EventHooks*>(QStringLiteral("tolvexEventHooks"),
                                                      Qt::FindDirectChildrenOnly))
        return hooks;
    return new EventHooks(control);
}

} // namespace

int vbKeyCode(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kKeyReturn;
    case Qt::Key_Left:
        return kKeyLeft;
    case Qt::Key_Up:
        return kKeyUp;
    case Qt::Key_Right:
        return kKeyRight;
    case Qt::Key_Down:
        return kKeyDown;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Keys without a named constant get their virtual-key numbers directly.
        return 9;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Delete:
        return 46;
    default:
        break;
    }
    // Only letters, digits and the space bar share their number with the virtual key; Qt's
    // number of a punctuation key may be an arrow key's ("&" is 38, Up).
    const int key = event->key();
    const bool sameNumber = (key >= Qt::Key_A && key <= Qt::Key_Z) ||
                            (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space;
    // Qt::Key_A is 65, the same number as the virtual key for A; any other key gives 0.
    return sameNumber ? key : 0;
}

void KeyNav(int keyCode, QWidget* control, QWidget* previous, QWidget* next) {
    if (!control)
        return;
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
        // The selection's start when text is selected, else the cursor: in "abc" with the cursor
        // at 3, Right leaves the box, while at 1 it stays.
        const int selStart = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
        switch (keyCode) {
        case kKeyReturn:
        case kKeyDown:
            giveFocus(next, true);
            break;
        case kKeyUp:
            giveFocus(previous, true);
            break;
        case kKeyLeft:
            if (selStart == 0)
                giveFocus(previous, true);
            break;
        case kKeyRight:
            if (selStart == box->text().length())
                giveFocus(next, true);
            break;
        default:
            break;
        }
        return;
    }
    // Controls other than line edits move on Return, Right and Left, and leave Up and Down alone.
    switch (keyCode) {
    case kKeyReturn:
    case kKeyRight:
        giveFocus(next, false);
        break;
    case kKeyLeft:
        giveFocus(previous, false);
        break;
    default:
        break;
    }
}

void FocusIn(QWidget* control, int imeMode) {
    if (!control)
        return;
    focusControl = control;
    QLineEdit* box = qobject_cast<QLineEdit*>(control);
    // A non-editable combo has no line edit, so it gets no selection or hints.
    if (auto* combo = qobject_cast<QComboBox*>(control))
        box = combo->lineEdit();
    if (box) {
        box->selectAll();
        Qt::InputMethodHints hints = control->inputMethodHints();
        // Both Latin hints are cleared first so a previous mode does not linger.
        hints &= ~(Qt::ImhPreferLatin | Qt::ImhLatinOnly);
        if (imeMode == kImeAlpha)
            hints |= Qt::ImhPreferLatin;
        control->setInputMethodHints(hints);
        control->setProperty(kImeModeProperty, imeMode);
    }
    // Recorded as the colour is now, for FocusOut to put back.
    focusBackColor = control->palette().color(control->backgroundRole());
}

void FocusOut(QWidget* control) {
    if (!control)
        return;
    QPalette palette = control->palette();
    palette.setColor(control->backgroundRole(), focusBackColor);
    // Text is always reset to black, whatever colour it had before.
    palette.setColor(control->foregroundRole(), Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    control->setPalette(palette);
}

QWidget* FocusControl() {
    return focusControl;
}

QColor FocusBackColor() {
    return focusBackColor;
}

int imeModeOf(const QWidget* control) {
    // A control FocusIn never saw has no property, which reads as 0.
    return control ? control->property(kImeModeProperty).toInt() : 0;
}

void onKeyDown(QWidget* control, std::function<void(int keyCode)> handler) {
    // Handlers accumulate: registering the same one twice runs it twice.
    hooksOf(control)->keyDown.push_back(std::move(handler));
}

void onGotFocus(QWidget* control, std::function<void()> handler) {
    hooksOf(control)->gotFocus.push_back(std::move(handler));
}

void onLostFocus(QWidget* control, std::function<void()> handler) {
    hooksOf(control)->lostFocus.push_back(std::move(handler));
}

void wireTextBox(QLineEdit* box, QWidget* previous, QWidget* next, int imeMode) {
    // Guarded pointers become null after deletion, and KeyNav, FocusIn and giveFocus all return on
    // null.
    QPointer<QLineEdit> self(box);
    QPointer<QWidget> prev(previous);
    QPointer<QWidget> nxt(next);
    onKeyDown(box, [self, prev, nxt](int code) { KeyNav(code, self, prev, nxt); });
    onGotFocus(box, [self, imeMode] { FocusIn(self, imeMode); });
}

} // namespace tolvex::forms
