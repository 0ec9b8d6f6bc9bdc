/*
 * Checks that DataProtection turns text into a stored form, tied to a key file and a machine name,
 * and back. Each test gets its own temporary folder, cleared before and after, whose key-file
 * subfolder does not exist yet. The tests cover the round trip, a fresh nonce per protect, empty
 * and plain text, a wrong machine, altered text, and a lost, empty or damaged key file.
 */
#include "platform/DataProtection.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tolvex;

namespace {

class DataProtectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and separate tests from sharing a
        // key file.
        folder = std::filesystem::temp_directory_path() /
                 ("tolvex-dp-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        keyFile = (folder / "sub" / "protection.key").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
    std::string keyFile;
};

TEST_F(DataProtectionTest, RoundTripsAndCreatesAKeyOnlyTheUserCanRead) {
    DataProtection protection(keyFile, "machine-A");
    auto stored = protection.protect("4827 비밀");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(DataProtection::isProtected(*stored));
    EXPECT_EQ(stored->find("4827"), std::string::npos);
    EXPECT_EQ(protection.unprotect(*stored), "4827 비밀");
    // A second instance with the same file and machine name opens the text, so the key lives in
    // the file and not only in memory.
    EXPECT_EQ(DataProtection(keyFile, "machine-A").unprotect(*stored), "4827 비밀");

    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    // Only the owner's read and write bits may be set.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(protection.protect("4827"), protection.protect("4827")); // fresh nonce each time
}

TEST_F(DataProtectionTest, EmptyTextStaysEmptyAndPlainTextIsNotProtected) {
    DataProtection protection(keyFile, "machine-A");
    EXPECT_EQ(protection.protect(""), "");
    EXPECT_FALSE(DataProtection::isProtected("4827"));
    EXPECT_FALSE(DataProtection::isProtected("123456789012345"));
    EXPECT_FALSE(protection.unprotect("4827"));
}

TEST_F(DataProtectionTest, OtherComputerLostKeyOrAlteredTextCannotBeOpened) {
    auto stored = *DataProtection(keyFile, "machine-A").protect("secret");
    // Same key file, different machine name: the machine name is part of what opens the text.
    EXPECT_FALSE(DataProtection(keyFile, "machine-B").unprotect(stored));

    std::string altered = stored;
    // Flips the lowest bit of one byte just inside the stored body, past the prefix.
    altered[DataProtection::kPrefix.size() + 5] ^= 1;
    EXPECT_FALSE(DataProtection(keyFile, "machine-A").unprotect(altered));
    EXPECT_FALSE(DataProtection(keyFile, "machine-A")
                     .unprotect(std::string(DataProtection::kPrefix) + "!!"));
    EXPECT_FALSE(
        DataProtection(keyFile, "machine-A").unprotect(std::string(DataProtection::kPrefix)));

    std::filesystem::remove(keyFile);
    DataProtection fresh(keyFile, "machine-A");
    EXPECT_FALSE(fresh.unprotect(stored));
    EXPECT_FALSE(std::filesystem::exists(keyFile)); // reading never makes a key
}

TEST_F(DataProtectionTest, EmptyKeyFileLeftByACrashIsMadeAgainButADamagedOneIsKept) {
    std::filesystem::create_directories(std::filesystem::path(keyFile).parent_path());
    { std::ofstream(keyFile, std::ios::binary); }
    DataProtection protection(keyFile, "machine-A");
    auto stored = protection.protect("secret");
    ASSERT_TRUE(stored);
    EXPECT_EQ(DataProtection(keyFile, "machine-A").unprotect(*stored), "secret");

    { std::ofstream(keyFile, std::ios::binary) << "short"; }
    EXPECT_FALSE(DataProtection(keyFile, "machine-A").protect("secret"));
}

} // namespace
