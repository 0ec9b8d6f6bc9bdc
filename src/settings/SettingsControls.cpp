/*
 * Helpers shared by the settings windows: a styled entry box, a label whose width follows its text
 * while its height stays fixed, and SignUpSentence. SignUpSentence paints a centred sentence in
 * three runs and reports where the middle run lies, so a click area can be laid over it.
 */
#include "settings/SettingsControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace tolvex::settings {

using namespace tolvex::forms;

QLineEdit* fieldBox(QWidget* parent, const char* name, int l, int t, int w, int h) {
    QLineEdit* box = textBox(parent, name, dotum(9.75), l, t, w, h);
    box->setTextMargins(0, -2, 0, -2);
    paintWhite(box);
    return box;
}

void setLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    // adjustSize would change the height as well. The height is saved and restored so that only
    // the width follows the text.
    const int height = label->height();
    label->adjustSize();
    label->resize(label->width(), height);
}

SignUpSentence::SignUpSentence(QWidget* parent, const QString& host)
    : QWidget(parent), before_(QStringLiteral("Tolvex(")), host_(host),
      after_(QStringLiteral(")에 가입하셔야 업로드서버를 이용할 수 있습니다.")) {
    // Mouse events pass through this widget to the click label laid over the host.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(dotum(9.75));
}

int SignUpSentence::textLeft() const {
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(before_ + host_ + after_);
    // Centred: a widget 600 wide with text 400 wide starts the text at 100. Text wider than the
    // widget gives a negative start.
    return (this->width() - width) / 2;
}

QRect SignUpSentence::hostRect() const {
    const QFontMetrics metrics(font());
    const int left = textLeft() + metrics.horizontalAdvance(before_);
    // Returned in the parent's coordinates, with pos() added, because the click label is a sibling
    // of the sentence rather than its child.
    return QRect(pos().x() + left, pos().y(), metrics.horizontalAdvance(host_), height());
}

void SignUpSentence::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // Places the baseline so the text's ascent and descent sit centred in the widget's height.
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
    // Back to the plain font for the last run.
    painter.setFont(font());
    painter.setPen(kLabelGrey);
    painter.drawText(x, baseline, after_);
}

} // namespace tolvex::settings
