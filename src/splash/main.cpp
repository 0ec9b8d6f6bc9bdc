#include "splash/SplashWindow.h"

#include <QApplication>
#include <QFont>

// Runs until it is ended from outside; takes no arguments and answers nothing.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    for (const char* family : {"돋움", "Dotum", "굴림", "Gulim"})
        QFont::insertSubstitutions(QString::fromUtf8(family),
                                   {QStringLiteral("NanumGothic"), QStringLiteral("UnDotum")});
    tolvex::splash::SplashWindow window;
    window.placeOnScreen();
    window.show();
    return app.exec();
}
