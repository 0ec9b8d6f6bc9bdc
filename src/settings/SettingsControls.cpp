#include "SettingsControls.h"

#include "PictureArray.h"
#include "PictureButton.h"
#include "Pictures.h"
#include "Shape.h"
#include "Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace tolvex::settings {

using forms::placeTwips;

QFont dotum(double points) {
    QFont font(QStringLiteral("돋움"));
    font.setPointSizeF(points);
    return font;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QColor& colour,
              Qt::Alignment alignment, double points, int l, int t, int w, int h) {
    auto* l_ = new QLabel(text, parent);
    l_->setObjectName(QString::fromUtf8(name));
    l_->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = l_->palette();
    palette.setColor(QPalette::WindowText, colour);
    l_->setPalette(palette);
    l_->setAlignment(alignment | Qt::AlignVCenter);
    l_->setFont(dotum(points));
    placeTwips(l_, l, t, w, h);
    return l_;
}

QLineEdit* textBox(QWidget* parent, const char* name, int l, int t, int w, int h) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setFrame(false);
    box->setFont(dotum(9.75));
    box->setTextMargins(0, -2, 0, -2);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    box->setPalette(palette);
    placeTwips(box, l, t, w, h);
    return box;
}

forms::Shape* frame(QWidget* parent, const char* name, int l, int t, int w, int h) {
    auto* shape = new forms::Shape(parent, QString::fromUtf8(name), QColor(), kBoxFrame);
    placeTwips(shape, l, t, w, h);
    return shape;
}

forms::PictureArray* pictureStore(QObject* parent, const char* name, const char* normal,
                                  const char* pressed) {
    auto* store = new forms::PictureArray(parent, QString::fromUtf8(name));
    store->setPicture(0, forms::picture(QString::fromUtf8(normal)));
    store->setPicture(1, forms::picture(QString::fromUtf8(pressed)));
    return store;
}

forms::PictureButton* pictureButton(QWidget* parent, const char* name,
                                    const forms::PictureArray* pictures, int l, int t, int w,
                                    int h) {
    auto* button = new forms::PictureButton(parent, QString::fromUtf8(name), pictures);
    placeTwips(button, l, t, w, h);
    return button;
}

void setLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    const int height = label->height();
    label->adjustSize();
    label->resize(label->width(), height);
}

std::string textOf(const QLineEdit* box) {
    return box->text().toStdString();
}

std::string trimmedText(const QLineEdit* box) {
    return trimBlanks(textOf(box));
}

std::string trimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool isBlank(const QLineEdit* box) {
    return trimmedText(box).empty();
}

void setText(QLineEdit* box, const std::string& text) {
    box->setText(QString::fromStdString(text));
}

SignUpSentence::SignUpSentence(QWidget* parent, const QString& host)
    : QWidget(parent), before_(QStringLiteral("Tolvex(")), host_(host),
      after_(QStringLiteral(")에 가입하셔야 업로드서버를 이용할 수 있습니다.")) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(dotum(9.75));
}

int SignUpSentence::textLeft() const {
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(before_ + host_ + after_);
    return (this->width() - width) / 2;
}

QRect SignUpSentence::hostRect() const {
    const QFontMetrics metrics(font());
    const int left = textLeft() + metrics.horizontalAdvance(before_);
    return QRect(pos().x() + left, pos().y(), metrics.horizontalAdvance(host_), height());
}

void SignUpSentence::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    int x = textLeft();
    painter.setPen(kLabelGrey);
    painter.drawText(x, baseline, before_);
    x += metrics.horizontalAdvance(before_);
    QFont link = font();
    link.setUnderline(true);
    painter.setFont(link);
    painter.setPen(kLinkBlue);
    painter.drawText(x, baseline, host_);
    x += metrics.horizontalAdvance(host_);
    painter.setFont(font());
    painter.setPen(kLabelGrey);
    painter.drawText(x, baseline, after_);
}

} // namespace tolvex::settings
