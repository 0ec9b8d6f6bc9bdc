#include "app/QtStartEnvironment.h"
#include "core/basStart.h"
#include "forms/QtPlatform.h"
#include "platform/Browser.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvex_Upload"));
    QApplication::setApplicationVersion(QStringLiteral(TOLVEX_VERSION));
    tolvex::forms::installQtPorts();
    tolvex::setBrowser(&tolvex::desktopBrowser());
    tolvex::app::registerForms();

    // The modal sign-in window may be the only window for a while; the program ends when the
    // start-up says so, and afterwards with its last window.
    QApplication::setQuitOnLastWindowClosed(false);
    tolvex::app::QtStartEnvironment environment;
    if (!tolvex::Main(environment))
        return 0;
    QApplication::setQuitOnLastWindowClosed(true);
    return QApplication::exec();
}
