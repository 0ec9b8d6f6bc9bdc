#include "QtPlatform.h"

#include "DoEvents.h"
#include "QtDialogs.h"

#include <QCoreApplication>
#include <QFont>

namespace tolvex::forms {

void installKoreanFonts() {
    const QStringList nanum = {QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic"),
                               QStringLiteral("UnDotum")};
    for (const char* family :
         {"돋움", "굴림", "Dotum", "Gulim", "돋움체", "굴림체", "DotumChe", "GulimChe"})
        QFont::insertSubstitutions(QString::fromUtf8(family), nanum);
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
