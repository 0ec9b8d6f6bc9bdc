/*
 * Sets up the Qt side of the program: font substitutes, the Korean locale and Qt translation, the
 * event-pumping hook and the dialogs port; installQtPorts runs them all in that order.
 */
#include "forms/QtPlatform.h"

#include "forms/QtDialogs.h"
#include "platform/DoEvents.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace tolvex::forms {

void installKoreanFonts() {
    const QStringList nanum = {QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic"),
                               QStringLiteral("UnDotum")};
    // Each listed family falls back to the substitute list, in its order.
    for (const char* family :
         {"돋움", "굴림", "Dotum", "Gulim", "돋움체", "굴림체", "DotumChe", "GulimChe"})
        QFont::insertSubstitutions(QString::fromUtf8(family), nanum);
    // The windows' default font, as on a Korean system.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Reached only under a widgets application; a plain core application gets the
        // substitutions alone.
        QFont font(QStringLiteral("굴림"));
        font.setPointSizeF(9);
        QApplication::setFont(font);
    }
}

void installKoreanConventions() {
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    // The translator is parented to the application and dies with it; the guarded pointer then
    // reads null and a new application gets a new one, while repeat calls under one application
    // stop here after setting the locale.
    static QPointer<QTranslator> qtTexts;
    if (qtTexts)
        return;
    qtTexts = new QTranslator(QCoreApplication::instance());
    // A failed load leaves the translator uninstalled, and Qt's texts stay untranslated.
    if (qtTexts->load(QLocale(QLocale::Korean), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
}

void installQtDoEvents() {
    // Each call of the hook handles the pending events once and returns, without waiting for more.
    setDoEventsHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}

void installQtPorts() {
    // Static, so the pointer handed to setDialogs stays valid until the program ends.
    static QtDialogs port;
    installKoreanFonts();
    installKoreanConventions();
    installQtDoEvents();
    setDialogs(&port);
}

} // namespace tolvex::forms
