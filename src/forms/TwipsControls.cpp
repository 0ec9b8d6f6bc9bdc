/*
 * Factories that build the designs' Qt controls and helpers that pass box text between a QLineEdit
 * and the UTF-8 std::string the procedures use. Each control is created with its parent, so Qt
 * deletes it along with that parent. Each one is named with its design name and placed through
 * placeTwips.
 */
#include "forms/TwipsControls.h"

#include "forms/PictureArray.h"
#include "forms/PictureButton.h"
#include "forms/Pictures.h"
#include "forms/Shape.h"
#include "forms/Twips.h"
#include "platform/Trim.h"

#include <QLabel>
#include <QLineEdit>

namespace tolvex::forms {

namespace {

// Builds a font of the given family with a fractional point size; Qt matches another family when
// this one is not installed.
QFont sized(const QString& family, double points) {
    QFont font(family);
    font.setPointSizeF(points);
    return font;
}

} // namespace

QFont dotum(double points) {
    return sized(QStringLiteral("돋움"), points);
}

QFont gulim(double points) {
    return sized(QStringLiteral("굴림"), points);
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QColor& colour,
              Qt::Alignment alignment, const std::optional<QFont>& font, int l, int t, int w,
              int h) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromUtf8(name));
    // With a translucent background only the text is drawn, so the parent's fill or a Shape
    // beneath shows through.
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // Vertical centring is always added, so callers pass only the horizontal alignment.
    label->setAlignment(alignment | Qt::AlignVCenter);
    if (font)
        label->setFont(*font);
    placeTwips(label, l, t, w, h);
    return label;
}

QLineEdit* textBox(QWidget* parent, const char* name, const QFont& font, int l, int t, int w, int h,
                   Qt::Alignment alignment) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromUtf8(name));
    // With no frame of its own, the box is outlined only by whatever is drawn around it, such as a
    // Shape from frame.
    box->setFrame(false);
    box->setAlignment(alignment | Qt::AlignVCenter);
    box->setFont(font);
    placeTwips(box, l, t, w, h);
    return box;
}

Shape* frame(QWidget* parent, const char* name, const QColor& fill, int l, int t, int w, int h) {
    auto* shape = new Shape(parent, QString::fromUtf8(name), fill, kBoxFrame);
    placeTwips(shape, l, t, w, h);
    return shape;
}

PictureArray* pictureStore(QObject* parent, const char* name, const char* normal,
                           const char* pressed) {
    auto* store = new PictureArray(parent, QString::fromUtf8(name));
    store->setPicture(0, picture(QString::fromUtf8(normal)));
    store->setPicture(1, picture(QString::fromUtf8(pressed)));
    return store;
}

PictureButton* pictureButton(QWidget* parent, const char* name, const PictureArray* pictures, int l,
                             int t, int w, int h) {
    auto* button = new PictureButton(parent, QString::fromUtf8(name), pictures);
    placeTwips(button, l, t, w, h);
    return button;
}

void paintWhite(QLineEdit* box) {
    QPalette palette = box->palette();
    // Base is the field background and Text its text colour; only these two roles change, so the
    // other roles still follow the desktop.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    box->setPalette(palette);
}

std::string textOf(const QLineEdit* box) {
    // toStdString gives the text as UTF-8.
    return box->text().toStdString();
}

std::string trimmedText(const QLineEdit* box) {
    return trimmed(textOf(box));
}

// True for an empty box and for one holding only characters that trimmed removes.
bool isBlank(const QLineEdit* box) {
    return trimmedText(box).empty();
}

void setText(QLineEdit* box, const std::string& text) {
    // fromStdString reads the string as UTF-8, the same encoding textOf returns.
    box->setText(QString::fromStdString(text));
}

} // namespace tolvex::forms
