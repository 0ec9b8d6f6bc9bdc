#include <QApplication>

#include <gtest/gtest.h>

#include "forms/QtPlatform.h"

// Window tests need one QApplication for the whole run, made before the first test.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tolvex::forms::installKoreanFonts();
    tolvex::forms::installKoreanConventions();
    tolvex::forms::installQtDoEvents();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
