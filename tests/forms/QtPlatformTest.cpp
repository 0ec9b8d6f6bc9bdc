/*
 * Checks the Qt glue: installQtDoEvents makes DoEvents run pending Qt events, installQtPorts
 * installs QtDialogs as the dialogs port, and installKoreanFonts makes Korean family names resolve
 * to a Nanum font.
 */
#include "forms/QtPlatform.h"
#include "forms/QtDialogs.h"
#include "platform/DoEvents.h"

#include <QApplication>
#include <QFontInfo>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tolvex;

namespace {

TEST(QtPlatformTest, DoEventsLetsPendingWindowMessagesThrough) {
    forms::installQtDoEvents();
    bool ran = false;
    // A zero-delay timer fires only when pending events are processed, so ran stays false unless
    // DoEvents runs them.
    QTimer::singleShot(0, [&] { ran = true; });
    DoEvents();
    EXPECT_TRUE(ran);
}

TEST(QtPlatformTest, PortsAreInstalled) {
    forms::installQtPorts();
    EXPECT_NE(dynamic_cast<forms::QtDialogs*>(&dialogs()), nullptr);
    // Resets the port so the QtDialogs object does not carry over into later tests.
    setDialogs(nullptr);
}

TEST(QtPlatformTest, KoreanFontNamesResolveToNanum) {
    forms::installKoreanFonts();
    for (const char* family : {"돋움", "굴림", "Dotum", "Gulim"}) {
        QFont font(QString::fromUtf8(family));
        font.setPointSizeF(9.75);
        EXPECT_TRUE(QFontInfo(font).family().startsWith("Nanum")) << family;
    }
}

} // namespace
