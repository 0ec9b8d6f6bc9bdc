#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QLineEdit;

namespace tolvex::forms {

// Key codes as the handlers receive them: Windows virtual-key numbers.
inline constexpr int kKeyReturn = 13;
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyDown = 40;

// Input modes that a window gives its text boxes.
inline constexpr int kImeAlpha = 8;   // half-width alphanumeric
inline constexpr int kImeHangul = 10; // Hangul

int vbKeyCode(const QKeyEvent* event);

// Moves the focus between text boxes by key; the key itself is left to the control.
void KeyNav(int keyCode, QWidget* control, QWidget* previous, QWidget* next);

// Selects all of a text box's text, sets its input mode and remembers it and its back colour.
void FocusIn(QWidget* control, int imeMode);
// Gives the control back the remembered back colour and black text.
void FocusOut(QWidget* control);

QWidget* FocusControl();
QColor FocusBackColor();
// The input mode FocusIn last gave the control, 0 when none.
int imeModeOf(const QWidget* control);

// Event hooks in the style of the windows' handlers; several hooks on one control run in the
// order they were added, before the control handles the event itself. The focus hooks see
// focus moving between controls, not the window losing and regaining the front.
void onKeyDown(QWidget* control, std::function<void(int keyCode)> handler);
void onGotFocus(QWidget* control, std::function<void()> handler);
void onLostFocus(QWidget* control, std::function<void()> handler);

// The common wiring of a text box: KeyNav with its neighbours, FocusIn with the input mode.
void wireTextBox(QLineEdit* box, QWidget* previous, QWidget* next, int imeMode);

} // namespace tolvex::forms
