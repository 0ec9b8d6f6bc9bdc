#include "QtPlatform.h"

#include "DoEvents.h"
#include "QtDialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>

namespace tolvex::forms {

void installKoreanFonts() {
    const QStringList nanum = {QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic"),
                               QStringLiteral("UnDotum")};
    for (const char* family :
         {"돋움", "굴림", "Dotum", "Gulim", "돋움체", "굴림체", "DotumChe", "GulimChe"})
        QFont::insertSubstitutions(QString::fromUtf8(family), nanum);
    // The windows' default font, as on a Korean system.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QFont font(QStringLiteral("굴림"));
        font.setPointSizeF(9);
        QApplication::setFont(font);
    }
}

void installQtDoEvents() {
    setDoEventsHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}

void installQtPorts() {
    static QtDialogs port;
    installKoreanFonts();
    installQtDoEvents();
    setDialogs(&port);
}

} // namespace tolvex::forms
