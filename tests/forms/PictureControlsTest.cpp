/*
 * Tests widgets that draw pictures taken from a PictureArray. A PictureButton shows a normal and a
 * pressed picture. A PictureCheckBox shows a checked or unchecked picture according to its tag of
 * "1" or "0", and a ClickLabel can pass its clicks on to it. Tests tell which picture is on screen
 * by comparing pictureKey with the key an array gives for an index, and count clicks or toggles
 * with QSignalSpy. Mouse input comes from QTest, or from events sent by hand when the exact
 * sequence matters.
 */
#include "forms/ClickLabel.h"
#include "forms/PictureArray.h"
#include "forms/PictureButton.h"
#include "forms/PictureCheckBox.h"
#include "forms/Pictures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace tolvex::forms;

namespace {

// A one-colour picture, 20x10 like the button itself, so arrays get distinct entries to point at.
QPixmap solid(Qt::GlobalColor colour) {
    QPixmap pixmap(20, 10);
    pixmap.fill(colour);
    return pixmap;
}

class PictureButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(200, 100);
        // companion holds the normal picture at 0 and the pressed one at 1; passing it to the
        // button makes these the button's two pictures.
        companion = new PictureArray(window.get(), "imgTest");
        companion->setPicture(0, solid(Qt::white));
        companion->setPicture(1, solid(Qt::gray));
        button = new PictureButton(window.get(), "cmdTest", companion);
        button->setGeometry(10, 10, 20, 10);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::unique_ptr<QWidget> window;
    PictureArray* companion = nullptr;
    PictureButton* button = nullptr;
};

TEST_F(PictureButtonTest, ShowsNormalPictureOfItsCompanion) {
    EXPECT_EQ(button->pictureKey(), companion->key(0));
}

TEST_F(PictureButtonTest, LeftClickSwapsPicturesAndRunsTheAction) {
    QSignalSpy clicks(button, &PictureImage::clicked);
    // Pressing alone shows the pressed picture but emits nothing; clicked comes on release.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->pictureKey(), companion->key(1));
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->pictureKey(), companion->key(0));
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(PictureButtonTest, OtherButtonsPressButDoNotClick) {
    QSignalSpy clicks(button, &PictureImage::clicked);
    // Right and middle presses still swap to the pressed picture and back, but only the left
    // button clicks.
    for (Qt::MouseButton mouse : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(button, mouse, {}, QPoint(5, 5));
        EXPECT_EQ(button->pictureKey(), companion->key(1));
        QTest::mouseRelease(button, mouse, {}, QPoint(5, 5));
        EXPECT_EQ(button->pictureKey(), companion->key(0));
    }
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(PictureButtonTest, ReleasingOutsideRestoresWithoutAction) {
    QSignalSpy clicks(button, &PictureImage::clicked);
    // The press holds Shift and the release happens at 60,40, outside the 20x10 button; the
    // picture is restored but no click counts.
    QTest::mousePress(button, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    QTest::mouseMove(button, QPoint(60, 40));
    EXPECT_EQ(button->pictureKey(), companion->key(1));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_EQ(button->pictureKey(), companion->key(0));
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(PictureButtonTest, DisabledButtonReactsToNothing) {
    button->setEnabled(false);
    QSignalSpy clicks(button, &PictureImage::clicked);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    // A disabled button keeps its normal picture through the press as well.
    EXPECT_EQ(button->pictureKey(), companion->key(0));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(PictureButtonTest, MissingPictureIsSkipped) {
    PictureArray empty(nullptr, "imgEmpty");
    // The pressed picture now comes from an array with no entry at 1, while the normal one stays
    // companion 0; pressing leaves the normal picture up.
    button->setPictureArrays(&empty, 1, companion, 0);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->pictureKey(), companion->key(0));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->pictureKey(), companion->key(0));
}

TEST_F(PictureButtonTest, TileStyleArraysUseTheirOwnIndex) {
    PictureArray pressed(nullptr, "imgPos2");
    PictureArray normal(nullptr, "imgPos1");
    for (int i = 1; i <= 6; ++i) {
        pressed.setPicture(i, solid(Qt::darkGray));
        normal.setPicture(i, solid(i == 3 ? Qt::yellow : Qt::red));
    }
    // Both arrays are read at index 3, which in normal is the only yellow entry, so the keys show
    // the button uses its own index in each array rather than 0 and 1.
    button->setPictureArrays(&pressed, 3, &normal, 3);
    EXPECT_EQ(button->pictureKey(), normal.key(3));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->pictureKey(), pressed.key(3));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->pictureKey(), normal.key(3));
}

class PictureCheckBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(200, 100);
        // Index 4 holds the checked picture and 5 the unchecked; the box starts with tag "1", and
        // showStatePicture(true) shows the picture for that state.
        list = new PictureArray(window.get(), "ListImages");
        list->setPicture(4, picture("check_on"));
        list->setPicture(5, picture("check_off"));
        box = new PictureCheckBox(window.get(), "chkTest", list, "1");
        box->setGeometry(10, 10, 13, 13);
        box->showStatePicture(true);
        label = new ClickLabel(window.get(), "lblTest");
        label->setGeometry(30, 10, 60, 12);
        // Clicks on the label are passed to the box, so both toggle it.
        box->forwardClicksFrom(label);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    bool showsChecked() const { return box->pictureKey() == list->key(4); }
    bool showsUnchecked() const { return box->pictureKey() == list->key(5); }

    std::unique_ptr<QWidget> window;
    PictureArray* list = nullptr;
    PictureCheckBox* box = nullptr;
    ClickLabel* label = nullptr;
};

TEST_F(PictureCheckBoxTest, PicturesAreDrawnAtTheirSize) {
    // The named pictures come at 13x13 device-independent pixels, the box's own size, and the two
    // states have different keys.
    EXPECT_EQ(list->picture(4).deviceIndependentSize().toSize(), QSize(13, 13));
    EXPECT_NE(list->key(4), list->key(5));
}

TEST_F(PictureCheckBoxTest, ClicksOnBoxAndLabelToggleAlike) {
    QSignalSpy toggles(box, &PictureCheckBox::toggled);
    // Starting from tag "1", the box click makes "0" and the two label clicks make "1" then "0":
    // three toggles in all, the last to unchecked.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(box->tag(), "0");
    EXPECT_TRUE(showsUnchecked());
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(box->tag(), "1");
    EXPECT_TRUE(showsChecked());
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(box->tag(), "0");
    EXPECT_EQ(toggles.count(), 3);
    EXPECT_FALSE(toggles.last().at(0).toBool());
}

// Press, release, double click, release: what the window system sends for a double click.
void doubleClick(QWidget* widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Buttons still held: LeftButton during press and double-click, none after each release,
        // as a real mouse reports.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, global, Qt::LeftButton, held, Qt::NoModifier);
        // sendEvent delivers each event straight to the widget, so the four arrive in exactly this
        // order.
        QApplication::sendEvent(widget, &event);
    }
}

TEST_F(PictureCheckBoxTest, DoubleClickTogglesOnceOnBoxAndLabel) {
    // Press plus double-click toggles only once: "1" becomes "0" on the box, and the label's
    // double click turns "0" back into "1".
    doubleClick(box, QPoint(6, 6));
    EXPECT_EQ(box->tag(), "0");
    EXPECT_TRUE(showsUnchecked());
    doubleClick(label, QPoint(10, 5));
    EXPECT_EQ(box->tag(), "1");
}

TEST_F(PictureCheckBoxTest, RightClickDoesNotToggle) {
    QTest::mouseClick(box, Qt::RightButton, {}, QPoint(6, 6));
    QTest::mouseClick(label, Qt::RightButton, {}, QPoint(6, 6));
    EXPECT_EQ(box->tag(), "1");
}

TEST_F(PictureCheckBoxTest, ForcingAStateAgreesWhateverWasShown) {
    struct Case {
        QString tagBefore;
        bool pictureBefore;
        bool forced;
    };
    // Rows set tag and picture independently, some disagreeing, such as tag "1" with the unchecked
    // picture, or tags "" and "x"; forceState must leave both matching the forced state.
    const Case cases[] = {{"1", true, true},   {"1", true, false}, {"0", false, true},
                          {"0", false, false}, {"1", false, true}, {"0", true, false},
                          {"", true, true},    {"x", false, false}};
    for (const Case& c : cases) {
        box->setTag(c.tagBefore);
        box->showStatePicture(c.pictureBefore);
        box->forceState(c.forced);
        EXPECT_EQ(box->tag(), c.forced ? "1" : "0") << c.tagBefore.toStdString();
        EXPECT_EQ(showsChecked(), c.forced) << c.tagBefore.toStdString();
    }
}

TEST_F(PictureCheckBoxTest, AnyTagOtherThanOneChecksOnNextClick) {
    // Each pass resets the tag, so every value other than exactly "1", "true" included, counts as
    // unchecked, and a click checks it.
    for (const QString tag : {"", "0", "2", "true"}) {
        box->setTag(tag);
        box->click();
        EXPECT_EQ(box->tag(), "1");
        EXPECT_TRUE(showsChecked());
    }
}

} // namespace
