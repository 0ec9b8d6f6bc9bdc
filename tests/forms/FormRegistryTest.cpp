/*
 * Tests a registry that builds each named form from a registered factory on first use, keeps that
 * one window while it is loaded, and forgets it once it closes or is unloaded. SetUp registers two
 * factories: one counts its calls and constructions in a Counter, and one makes a window that
 * ignores close events. TearDown unloads everything and flushes deferred deletions.
 */
#include "forms/FormRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace tolvex::forms;

namespace {

// made counts factory calls and loads counts LoadingForm constructions, so a test can see how many
// times a window was built.
struct Counter {
    int made = 0;
    int loads = 0;
};

class LoadingForm : public QWidget {
public:
    explicit LoadingForm(Counter& counter) { ++counter.loads; }
};

class StubbornForm : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

class FormRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this, so each call bumps counter.made and hands the new form the
        // same Counter for counter.loads.
        registry.registerForm("frmA", [this] {
            ++counter.made;
            return new LoadingForm(counter);
        });
        registry.registerForm("frmStubborn", [] { return new StubbornForm; });
    }
    void TearDown() override {
        registry.unloadAll();
        // qWait(0) lets queued events run, and the DeferredDelete flush then deletes any window
        // scheduled for deletion while the fixture still exists.
        QTest::qWait(0);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    FormRegistry registry;
    Counter counter;
};

TEST_F(FormRegistryTest, MadeOnFirstUseAndOnlyOnce) {
    EXPECT_FALSE(registry.isLoaded("frmA"));
    QWidget* first = registry.form("frmA");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->objectName(), "frmA");
    // form() builds the window once, names it after its key and returns the same pointer on later
    // calls; show() reuses it too, so counter.made stays 1.
    EXPECT_EQ(registry.form("frmA"), first);
    EXPECT_TRUE(registry.show("frmA"));
    EXPECT_EQ(registry.form("frmA"), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(counter.made, 1);
}

TEST_F(FormRegistryTest, UnknownNameGivesNothing) {
    EXPECT_EQ(registry.form("frmMissing"), nullptr);
    EXPECT_FALSE(registry.show("frmMissing"));
    EXPECT_FALSE(registry.isRegistered("frmMissing"));
    EXPECT_TRUE(registry.isRegistered("frmA"));
}

TEST_F(FormRegistryTest, NamesAreTheRegisteredOnes) {
    // Asking for an unregistered name must not add it, so names() still lists only the two from
    // SetUp, in this order.
    registry.form("frmMissing");
    EXPECT_EQ(registry.names(), QStringList({"frmA", "frmStubborn"}));
}

TEST_F(FormRegistryTest, ClosingUnloadsAndTheNextUseLoadsAgain) {
    registry.show("frmA");
    QPointer<QWidget> first = registry.form("frmA");
    first->close();
    EXPECT_FALSE(registry.isLoaded("frmA")); // forgotten at once, before its deletion
    // The window is deleted after close returns, so the test waits until the QPointer goes null;
    // the next show then constructs a second LoadingForm, making loads 2.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    registry.show("frmA");
    EXPECT_EQ(counter.loads, 2);
}

TEST_F(FormRegistryTest, UnloadFromCodeDeletesTheWindow) {
    registry.show("frmA");
    QPointer<QWidget> first = registry.form("frmA");
    registry.unload("frmA");
    EXPECT_FALSE(registry.isLoaded("frmA"));
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    registry.unload("frmA"); // nothing loaded: nothing happens
}

TEST_F(FormRegistryTest, AWindowThatRefusesToCloseStaysLoadedUntilUnloaded) {
    registry.show("frmStubborn");
    QPointer<QWidget> window = registry.form("frmStubborn");
    window->close();
    // StubbornForm ignores the close event, so the window stays open and registered; only unload
    // removes it and gets it deleted.
    EXPECT_TRUE(registry.isLoaded("frmStubborn"));
    registry.unload("frmStubborn");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
}

} // namespace
