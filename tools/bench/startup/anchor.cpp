// The anchor of the start-up benchmark: the plainest Qt Widgets program that shows a dialog
// with the sign-in window's kinds of widgets (Korean labels, line edits with a password box,
// check boxes, picture buttons on an SVG background, an SVG window icon) and ends once it has
// painted. Built with TOLVEX_ANCHOR_SERVICE, it first reads the service description at the
// address it is given, with libcurl and pugixml, as the start-up must before its window.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>

#ifdef TOLVEX_ANCHOR_SERVICE
#include <curl/curl.h>
#include <pugixml.hpp>

#include <string>
#endif

namespace {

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
        setFixedSize(background_.size());
        int top = 50;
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
        for (const char* text : {"자동로그인", "아이디저장", "비밀번호저장"}) {
            auto* box = new QCheckBox(this);
            box->setGeometry(left, 98, 13, 13);
            auto* label = new QLabel(QString::fromUtf8(text), this);
            label->setGeometry(left + 15, 98, 70, 16);
            left += 90;
        }
        for (const char* text : {"아이디찾기", "비밀번호찾기"}) {
            auto* label = new QLabel(QString::fromUtf8(text), this);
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
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    QPixmap background_;
};

#ifdef TOLVEX_ANCHOR_SERVICE
bool readServiceDescription(const char* address) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, address);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* into) {
            static_cast<std::string*>(into)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const bool read = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    pugi::xml_document description;
    return read && description.load_buffer(body.data(), body.size());
}
#endif

} // namespace

int main(int argc, char** argv) {
#ifdef TOLVEX_ANCHOR_SERVICE
    if (argc < 2 || !readServiceDescription(argv[1]))
        return 1;
#endif
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("NanumGothic"), 9));
    Dialog dialog;
    dialog.show();
    return QApplication::exec();
}
