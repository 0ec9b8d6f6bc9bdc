#include "ObjPrgBar.h"
#include "TempProgramFolder.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <functional>

using namespace tolvex;
namespace fs = std::filesystem;

namespace {

using tolvex::testing::runningCopies;

// Processes start and end on their own time: wait for the state, up to ten seconds.
bool eventually(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 10000);
}

class ObjPrgBarTest : public ::testing::Test {
protected:
    void SetUp() override { splash = folder.file(kSplashProgram); }
    void TearDown() override {
        ObjPrgBar(false);
        eventually([&] { return runningCopies(splash) == 0; });
    }
    void installSplash() {
        fs::copy_file(TOLVEX_SPLASH_PROGRAM, splash, fs::copy_options::overwrite_existing);
    }

    tolvex::testing::TempProgramFolder folder;
    std::string splash;
};

TEST_F(ObjPrgBarTest, StartThenEnd) {
    installSplash();
    ObjPrgBar(true);
    ASSERT_TRUE(eventually([&] { return runningCopies(splash) == 1; }));
    ObjPrgBar(false);
    EXPECT_TRUE(eventually([&] { return runningCopies(splash) == 0; }));
    EXPECT_TRUE(folder.logLines().empty());
}

TEST_F(ObjPrgBarTest, OneEndEndsEveryCopy) {
    installSplash();
    ObjPrgBar(true);
    ObjPrgBar(true);
    ASSERT_TRUE(eventually([&] { return runningCopies(splash) == 2; }));
    ObjPrgBar(false);
    EXPECT_TRUE(eventually([&] { return runningCopies(splash) == 0; }));
}

TEST_F(ObjPrgBarTest, EndWithoutStartDoesNothing) {
    installSplash();
    ObjPrgBar(false);
    EXPECT_TRUE(folder.logLines().empty());
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

TEST_F(ObjPrgBarTest, MissingSplashProgramLogsAtStartOnly) {
    ObjPrgBar(true);
    ObjPrgBar(false);
    const auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[53] [ObjPrgBar---] \t"), std::string::npos) << lines[0];
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

} // namespace
