#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <string>

class QLabel;
class QLineEdit;

namespace tolvex::forms {
class PictureArray;
class PictureButton;
class Shape;
} // namespace tolvex::forms

namespace tolvex::settings {

// Colours and fonts the settings windows share.
inline const QColor kLabelGrey(0x66, 0x66, 0x66);
inline const QColor kNoticeBlue(0x07, 0x90, 0xC9);
inline const QColor kResultRed(0xE0, 0x20, 0x20);
inline const QColor kBoxFrame(0xA7, 0xA7, 0xA7);
inline const QColor kLinkBlue(0x1F, 0x4F, 0xD0);

QFont dotum(double points);

// Controls placed in twips, named by their design names.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QColor& colour,
              Qt::Alignment alignment, double points, int l, int t, int w, int h);
QLineEdit* textBox(QWidget* parent, const char* name, int l, int t, int w, int h);
forms::Shape* frame(QWidget* parent, const char* name, int l, int t, int w, int h);
forms::PictureArray* pictureStore(QObject* parent, const char* name, const char* normal,
                                  const char* pressed);
forms::PictureButton* pictureButton(QWidget* parent, const char* name,
                                    const forms::PictureArray* pictures, int l, int t, int w,
                                    int h);

// A label whose width follows its text, from where it stands.
void setLabelText(QLabel* label, const QString& text);

// The text without leading and trailing blanks.
std::string trimBlanks(const std::string& text);
// The box's text without leading and trailing blanks.
std::string trimmedText(const QLineEdit* box);
bool isBlank(const QLineEdit* box);
std::string textOf(const QLineEdit* box);
void setText(QLineEdit* box, const std::string& text);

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
