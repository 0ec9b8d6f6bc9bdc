#pragma once

#include "forms/TwipsControls.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace tolvex::settings {

// Colours of the settings windows besides the shared ones (TwipsControls.h).
inline const QColor kResultRed(0xE0, 0x20, 0x20);
inline const QColor kLinkBlue(0x1F, 0x4F, 0xD0);

// The settings windows' entry box: Dotum 9.75, white, its text using the box's full height.
QLineEdit* fieldBox(QWidget* parent, const char* name, int l, int t, int w, int h);

// A label whose width follows its text, from where it stands.
void setLabelText(QLabel* label, const QString& text);

// The sentence under the panels: "Tolvex(" host ")에 가입하셔야 ...", the host underlined and
// blue. hostRect() is where the host is drawn, for the click area laid over it.
class SignUpSentence : public QWidget {
public:
    SignUpSentence(QWidget* parent, const QString& host);
    QRect hostRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textLeft() const;
    QString before_;
    QString host_;
    QString after_;
};

} // namespace tolvex::settings
