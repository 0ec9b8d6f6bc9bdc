/*
 * Turns a line edit into a password box: password echo plus a proxy style that asks for a star as
 * the mask character, shown without delay.
 */
#include "forms/PasswordBox.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace tolvex::forms {
namespace {

class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // The mask character is returned as the hint value; every other hint falls through to the
        // wrapped style.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        // A zero delay hides each typed character at once instead of showing it briefly.
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void showAsPasswordBox(QLineEdit* box) {
    box->setEchoMode(QLineEdit::Password);
    auto* style = new StarPasswordStyle;
    // Parenting the style to the box deletes it with the box, since setStyle does not take
    // ownership.
    style->setParent(box);
    box->setStyle(style);
}

} // namespace tolvex::forms
