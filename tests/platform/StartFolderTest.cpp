/*
 * Tests that localStartFolder maps a single-letter drive root to the home folder and keeps every
 * other folder as given. The fixture pins HOME and restores it afterwards.
 */
#include "platform/StartFolder.h"
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

class StartFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // savedHome_ stays empty when HOME was unset, so TearDown unsets it rather than setting an
        // empty value.
        if (const char* home = std::getenv("HOME"))
            savedHome_ = home;
        setenv("HOME", "/home/shop", 1);
    }
    void TearDown() override {
        if (savedHome_)
            setenv("HOME", savedHome_->c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    std::optional<std::string> savedHome_;
};

TEST_F(StartFolderTest, DriveRootsBecomeTheHomeFolder) {
    for (const char* root : {"C:\\", "C:", "c:\\", "D:/"})
        EXPECT_EQ(tolvex::localStartFolder(root), "/home/shop") << root;
}

TEST_F(StartFolderTest, OtherFoldersStayAsGiven) {
    // "CC:\\" and "1:\\" stay as given: a root needs exactly one letter before the colon.
    for (const char* folder : {"/opt/tolvex", "", "C:\\POS", "CC:\\", "1:\\"})
        EXPECT_EQ(tolvex::localStartFolder(folder), folder) << folder;
}

TEST_F(StartFolderTest, WithoutHomeTheAccountsHomeIsUsed) {
    unsetenv("HOME");
    EXPECT_FALSE(tolvex::userHomeFolder().empty());
}

} // namespace
