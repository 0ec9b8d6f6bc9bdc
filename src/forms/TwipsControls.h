#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QObject;
class QWidget;

namespace tolvex::forms {

class PictureArray;
class PictureButton;
class Shape;

// Colours the window designs share.
inline const QColor kLabelGrey(0x66, 0x66, 0x66);
inline const QColor kNoteBlue(0x07, 0x90, 0xC9);
inline const QColor kBoxFrame(0xA7, 0xA7, 0xA7);

// The designs' Korean fonts (the Nanum fonts stand in; see QtPlatform.h).
QFont dotum(double points);
QFont gulim(double points);

// Controls placed at left, top, width, height in twips, named by their design names.
// A transparent label; without a font it takes its parent's.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QColor& colour,
              Qt::Alignment alignment, const std::optional<QFont>& font, int l, int t, int w,
              int h);
// A text box without a frame of its own, its text centred in the height.
QLineEdit* textBox(QWidget* parent, const char* name, const QFont& font, int l, int t, int w, int h,
                   Qt::Alignment alignment = Qt::AlignLeft);
// A rectangle with the designs' grey frame line, filled unless fill is QColor().
Shape* frame(QWidget* parent, const char* name, const QColor& fill, int l, int t, int w, int h);
// A hidden store of a button's two pictures: 0 normal, 1 pressed.
PictureArray* pictureStore(QObject* parent, const char* name, const char* normal,
                           const char* pressed);
PictureButton* pictureButton(QWidget* parent, const char* name, const PictureArray* pictures, int l,
                             int t, int w, int h);

// A box white with black text, whatever the desktop's colours.
void paintWhite(QLineEdit* box);

// Box texts as the procedures see them: UTF-8, trimmed of spaces only.
std::string textOf(const QLineEdit* box);
std::string trimmedText(const QLineEdit* box);
bool isBlank(const QLineEdit* box);
void setText(QLineEdit* box, const std::string& text);

} // namespace tolvex::forms
