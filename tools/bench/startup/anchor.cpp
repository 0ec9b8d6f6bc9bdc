// The anchor of the start-up benchmark: the plainest Qt Widgets program that shows a dialog
// with the sign-in window's kinds of widgets (Korean labels, line edits with a password box,
// check boxes, picture buttons on an SVG background, an SVG window icon) and ends once it has
// painted.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>

namespace {

// Renders a resource SVG at its own default size onto a transparent pixmap, so each picture's size
// sets the widget sizes below.
QPixmap svgPicture(const QString& name) {
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(name));
    QPixmap pixmap(renderer.defaultSize());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

class Dialog : public QDialog {
public:
    Dialog() {
        setWindowTitle(QStringLiteral("회원인증"));
        setWindowIcon(QIcon(QStringLiteral(":/pictures/program_icon.svg")));
        background_ = svgPicture(QStringLiteral("login_background"));
        // The dialog takes the background picture's size and cannot be resized.
        setFixedSize(background_.size());
        int top = 50;
        // Builds two rows 22 pixels apart. In each, a box holding the prompt text sits exactly
        // over the empty box created just before it, and the second row's empty box hides what is
        // typed.
        for (const char* hint : {"아이디", "비밀번호"}) {
            auto* box = new QLineEdit(this);
            box->setGeometry(124, top, 159, 13);
            auto* hintBox = new QLineEdit(QString::fromUtf8(hint), this);
            hintBox->setGeometry(124, top, 159, 13);
            if (top != 50)
                box->setEchoMode(QLineEdit::Password);
            top += 22;
        }
        int left = 120;
        // Places check boxes at x 120, 210 and 300, each with its label 15 pixels to the right;
        // left ends at 390.
        for (const char* text : {"자동로그인", "아이디저장", "비밀번호저장"}) {
            auto* box = new QCheckBox(this);
            box->setGeometry(left, 98, 13, 13);
            auto* label = new QLabel(QString::fromUtf8(text), this);
            label->setGeometry(left + 15, 98, 70, 16);
            left += 90;
        }
        for (const char* text : {"아이디찾기", "비밀번호찾기"}) {
            auto* label = new QLabel(QString::fromUtf8(text), this);
            // Starting from left 390, this puts the two links at x 190 and 290.
            label->setGeometry(left - 200, 140, 90, 17);
            left += 100;
        }
        auto* ok = new QLabel(this);
        ok->setPixmap(svgPicture(QStringLiteral("login_ok")));
        ok->setGeometry(294, 46, 53, 44);
        auto* join = new QLabel(this);
        join->setPixmap(svgPicture(QStringLiteral("register_button")));
        join->setGeometry(244, 172, 106, 25);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawPixmap(0, 0, background_);
        // A zero timer quits once control returns to the event loop after this paint, so the
        // program ends on its first paint.
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    QPixmap background_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The font is set before the dialog is built, so every widget takes it.
    QApplication::setFont(QFont(QStringLiteral("NanumGothic"), 9));
    Dialog dialog;
    dialog.show();
    return QApplication::exec();
}
