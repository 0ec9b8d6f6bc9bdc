#include "Process.h"
#include "SingleInstance.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace tolvex;

namespace {

TEST(SingleInstance, SecondLockOfTheSameNameIsRefusedUntilTheFirstEnds) {
    const std::string name = "tolvex-test-" + std::to_string(::getpid());
    {
        SingleInstanceLock first;
        ASSERT_TRUE(first.acquire(name));
        SingleInstanceLock second;
        EXPECT_FALSE(second.acquire(name));
    }
    SingleInstanceLock again;
    EXPECT_TRUE(again.acquire(name));
}

TEST(SingleInstance, RuntimeFolderThatCannotHoldTheLockFallsBackToTmp) {
    const std::string name = "tolvex-test-fallback-" + std::to_string(::getpid());
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/nonexistent/tolvex", 1);
    {
        SingleInstanceLock first;
        EXPECT_TRUE(first.acquire(name));
        SingleInstanceLock second;
        EXPECT_FALSE(second.acquire(name)); // the fallback lock still keeps one copy
    }
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST(Process, StartsWithoutAShellAndEndsRunningCopies) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("tolvex-proc-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path copy = folder / "qarin_LoadingEx.exe";
    fs::copy_file("/bin/sleep", copy, fs::copy_options::overwrite_existing);

    // Shell syntax in an argument stays a plain argument.
    const fs::path marker = folder / "marker";
    EXPECT_TRUE(startProgram("/bin/echo", {"; touch " + marker.string()}));
    EXPECT_FALSE(startProgram((folder / "missing").string()));

    ASSERT_TRUE(startProgram(copy.string(), {"30"}));
    ASSERT_TRUE(startProgram("/bin/sleep", {"2"})); // another program: left alone
    int ended = 0;
    for (int i = 0; i < 50 && ended == 0; ++i) {
        ended = endRunningCopies(copy.string());
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fileExists(copy.string()));
    EXPECT_FALSE(fileExists(folder.string()));
    EXPECT_EQ(endRunningCopies((folder / "never-started").string()), 0);
    fs::remove_all(folder);
}

} // namespace
