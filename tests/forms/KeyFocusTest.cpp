/*
 * Tests the focus helpers for forms. wireTextBox moves focus from a line edit to a previous or
 * next control on navigation keys, depending on the caret and on which neighbours are enabled.
 * KeyNav does the same for other controls given a key code. FocusIn and FocusOut select text, set
 * the input mode, and save and restore colours, and hooks run on getting and losing focus. The
 * fixture lays out four named widgets in a shown, activated window so that setFocus gives real
 * focus, and focusName reports where focus sits by object name, or empty when nothing has focus.
 */
#include "forms/KeyFocus.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace tolvex::forms;

namespace {

class KeyFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        previous = new QLineEdit(window.get());
        previous->setObjectName("previous");
        box = new QLineEdit(window.get());
        box->setObjectName("box");
        next = new QLineEdit(window.get());
        next->setObjectName("next");
        picker = new QDateEdit(window.get());
        picker->setObjectName("picker");
        // The casts give the initializer list one element type; widgets go in as previous, box,
        // next, picker, the order the Tab row relies on.
        for (QWidget* w : {static_cast<QWidget*>(previous), static_cast<QWidget*>(box),
                           static_cast<QWidget*>(next), static_cast<QWidget*>(picker)})
            layout->addWidget(w);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QString focusName() const {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* previous = nullptr;
    QLineEdit* box = nullptr;
    QLineEdit* next = nullptr;
    QDateEdit* picker = nullptr;
};

TEST_F(KeyFocusTest, KeyNavInATextBox) {
    struct Case {
        Qt::Key key;
        QString text;
        int caret;
        int selectionLength; // selected from the caret onwards
        bool previousEnabled;
        bool nextEnabled;
        QString expected;
    };
    // Each row sets the box text, caret and selection and which neighbours are enabled, presses
    // one key, and names where focus should end. Left leaves only from caret 0 and Right only from
    // the end: for "abc", Left at caret 1 stays in the box, while Right at caret 3 goes to next. A
    // disabled target keeps focus in the box, and empty text is both ends at once.
    const Case cases[] = {
        {Qt::Key_Return, "abc", 1, 0, true, true, "next"},
        {Qt::Key_Enter, "abc", 1, 0, true, true, "next"},
        {Qt::Key_Down, "abc", 1, 0, true, true, "next"},
        {Qt::Key_Up, "abc", 1, 0, true, true, "previous"},
        {Qt::Key_Return, "abc", 1, 0, true, false, "box"},
        {Qt::Key_Up, "abc", 1, 0, false, true, "box"},
        {Qt::Key_Left, "abc", 1, 0, true, true, "box"},
        {Qt::Key_Left, "abc", 0, 0, true, true, "previous"},
        {Qt::Key_Left, "abc", 0, 2, true, true, "previous"}, // a selection starting at 0
        {Qt::Key_Left, "abc", 0, 0, false, true, "box"},
        {Qt::Key_Right, "abc", 1, 0, true, true, "box"},
        {Qt::Key_Right, "abc", 3, 0, true, true, "next"},
        {Qt::Key_Right, "abc", 3, 0, true, false, "box"},
        {Qt::Key_Left, "", 0, 0, true, true, "previous"},
        {Qt::Key_Right, "", 0, 0, true, true, "next"},
        {Qt::Key_Tab, "abc", 3, 0, true, true, "next"}, // the window's own tab order
        {Qt::Key_A, "abc", 3, 0, true, true, "box"},
        // typed characters whose Qt numbers are the arrow keys' virtual-key numbers
        {Qt::Key_Ampersand, "abc", 1, 0, true, true, "box"},
        {Qt::Key_ParenLeft, "abc", 1, 0, true, true, "box"},
        {Qt::Key_Percent, "abc", 0, 0, true, true, "box"},
        {Qt::Key_Apostrophe, "abc", 3, 0, true, true, "box"},
        {Qt::Key_Home, "abc", 3, 0, true, true, "box"},
    };
    // Wired once for the whole table; each row only changes state around the same wiring.
    wireTextBox(box, previous, next, kImeAlpha);
    for (const Case& c : cases) {
        previous->setEnabled(c.previousEnabled);
        next->setEnabled(c.nextEnabled);
        // Each row starts with the box holding focus; focus changes arrive as events, so the wait
        // polls until they land.
        box->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusName() == QString("box"); }))
            << focusName().toStdString();
        box->setText(c.text);
        box->setCursorPosition(c.caret);
        if (c.selectionLength > 0)
            box->setSelection(c.caret, c.selectionLength);
        QTest::keyClick(box, c.key);
        EXPECT_EQ(focusName(), c.expected)
            << "key " << c.key << " text " << c.text.toStdString() << " caret " << c.caret;
    }
}

TEST_F(KeyFocusTest, TheKeyStillReachesTheTextBox) {
    wireTextBox(box, previous, next, kImeAlpha);
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusName() == QString("box"); }))
        << focusName().toStdString();
    box->setText("abc");
    box->setCursorPosition(2);
    QTest::keyClick(box, Qt::Key_Right); // caret not at the end: moves inside the box
    EXPECT_EQ(focusName(), QString("box"));
    EXPECT_EQ(box->cursorPosition(), 3);
    // The caret is now 3 of 3, so the same key leaves the box: focus moves only once the key has
    // nothing left to do inside the text.
    QTest::keyClick(box, Qt::Key_Right);
    EXPECT_EQ(focusName(), QString("next"));
}

TEST_F(KeyFocusTest, KeyNavOnOtherControls) {
    struct Case {
        int key;
        bool nextEnabled;
        QString expected;
    };
    // KeyNav takes integer key codes: Return and Right go to next and Left to previous, while Up,
    // Down and any other code such as 65 leave focus on the picker.
    const Case cases[] = {{kKeyReturn, true, "next"},
                          {kKeyRight, true, "next"},
                          {kKeyLeft, true, "previous"},
                          {kKeyUp, true, "picker"},
                          {kKeyDown, true, "picker"},
                          {65, true, "picker"},
                          // a disabled control cannot take the focus: the step is skipped
                          {kKeyReturn, false, "picker"}};
    for (const Case& c : cases) {
        next->setEnabled(c.nextEnabled);
        picker->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusName() == QString("picker"); }))
            << focusName().toStdString();
        // KeyNav is called directly with the picker as the current control; no key event is sent.
        KeyNav(c.key, picker, previous, next);
        EXPECT_EQ(focusName(), c.expected) << c.key;
    }
    KeyNav(kKeyReturn, nullptr, previous, next); // no control: nothing
}

TEST_F(KeyFocusTest, FocusInSelectsAllAndSetsTheInputMode) {
    for (int mode : {kImeAlpha, kImeHangul}) {
        // Only next is wired here, with box and itself as neighbours, once per input mode; the
        // Base colour set just below is what FocusIn should record.
        wireTextBox(next, box, next, mode);
        QPalette palette = next->palette();
        palette.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE0));
        next->setPalette(palette);
        next->setText("12345");
        next->setCursorPosition(2);
        // Focus goes to previous first, so giving it to next is a real focus-in, even on the
        // second pass.
        previous->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusName() == QString("previous"); }))
            << focusName().toStdString();
        next->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusName() == QString("next"); }))
            << focusName().toStdString();
        // Although the caret was left at 2, focus-in selects the whole text; Latin input is
        // preferred only for kImeAlpha.
        EXPECT_EQ(next->selectedText(), "12345");
        EXPECT_EQ(imeModeOf(next), mode);
        EXPECT_EQ(next->inputMethodHints().testFlag(Qt::ImhPreferLatin), mode == kImeAlpha);
        // FocusControl and FocusBackColor report the control that last got focus and the Base
        // colour it had then, the light yellow set above.
        EXPECT_EQ(FocusControl(), next);
        EXPECT_EQ(FocusBackColor(), QColor(0xFF, 0xFF, 0xE0));
    }
}

TEST_F(KeyFocusTest, FocusOutRestoresBackColourAndBlackText) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::white);
    box->setPalette(palette);
    // FocusIn is called directly while Base is white; FocusOut must bring white back even after
    // Base and Text are changed to yellow and red below.
    FocusIn(box, kImeAlpha);
    palette.setColor(QPalette::Base, Qt::yellow);
    palette.setColor(QPalette::Text, Qt::red);
    box->setPalette(palette);
    FocusOut(FocusControl());
    EXPECT_EQ(box->palette().color(QPalette::Base), QColor(Qt::white));
    // Text is forced to black rather than restored to the red set before FocusOut.
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor(Qt::black));
}

TEST_F(KeyFocusTest, HooksRunInTheOrderAdded) {
    QStringList calls;
    onGotFocus(box, [&] { calls << "first"; });
    onGotFocus(box, [&] { calls << "second"; });
    onLostFocus(box, [&] { calls << "lost"; });
    // Hooks added for the same event all run in the order added; the waits are needed because
    // focus events come through the event loop.
    box->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return calls == QStringList({"first", "second"});
    })) << calls.join(",").toStdString();
    next->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return calls == QStringList({"first", "second", "lost"});
    })) << calls.join(",").toStdString();
}

} // namespace

namespace {

// Activating another window and coming back moves application focus away from box and back again,
// but the hooks see no change: only a focus move inside the window calls them.
TEST_F(KeyFocusTest, AnotherWindowInFrontIsNoFocusChange) {
    QStringList calls;
    onGotFocus(box, [&] { calls << "got"; });
    onLostFocus(box, [&] { calls << "lost"; });
    box->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == QStringList({"got"}); }))
        << calls.join(",").toStdString();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }));
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == box; }));
    EXPECT_EQ(calls, QStringList({"got"}));
    next->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return calls == QStringList({"got", "lost"});
    })) << calls.join(",").toStdString();
}

} // namespace
