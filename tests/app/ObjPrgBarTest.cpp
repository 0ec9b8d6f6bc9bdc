/*
 * Tests ObjPrgBar, which starts the splash program as a separate process and ends it again, by
 * counting running copies of a splash file placed in a temporary program folder. Another test
 * checks that the splash ends on its own when the process that started it goes away. Processes
 * change state asynchronously, so each check polls through eventually. The fixture's TearDown ends
 * and waits out any copies a test left running.
 */
#include "core/ObjPrgBar.h"
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <QTest>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace tolvex;
namespace fs = std::filesystem;

namespace {

using tolvex::testing::runningCopies;

// Processes start and end on their own time: wait for the state, up to ten seconds.
bool eventually(const std::function<bool()>& condition) {
    // qWaitFor runs the event loop between checks and returns false if the condition still fails
    // after 10000 ms.
    return QTest::qWaitFor(condition, 10000);
}

class ObjPrgBarTest : public ::testing::Test {
protected:
    // The path where the tests expect ObjPrgBar to find the splash; tests that skip installSplash
    // leave it missing.
    void SetUp() override { splash = folder.file(kSplashProgram); }
    void TearDown() override {
        ObjPrgBar(false);
        eventually([&] { return runningCopies(splash) == 0; });
    }
    void installSplash() {
        // Copies the built splash program into place, replacing any earlier copy.
        fs::copy_file(TOLVEX_SPLASH_PROGRAM, splash, fs::copy_options::overwrite_existing);
    }

    tolvex::testing::TempProgramFolder folder;
    std::string splash;
};

using tolvex::testing::processRunning;

// Starts the splash from a process of its own that ends after `lifeMs` without ending it.
pid_t startFromAStarterThatEnds(int lifeMs) {
    // The pipe carries the splash pid back from the forked starter; close-on-exec keeps its ends
    // out of programs started later.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    pid_t starter = ::fork();
    // In the child: start the splash, send its pid, live for lifeMs, then leave with _exit so no
    // static destructors or atexit handlers of the test run in the child.
    if (starter == 0) {
        pid_t pid = startDetached(TOLVEX_SPLASH_PROGRAM);
        (void)!::write(fds[1], &pid, sizeof pid);
        ::usleep(static_cast<useconds_t>(lifeMs) * 1000);
        ::_exit(0);
    }
    ::close(fds[1]);
    pid_t splash = -1;
    // The write end is closed first, so the read sees end of file if the starter died before
    // writing; a short read yields -1.
    if (::read(fds[0], &splash, sizeof splash) != sizeof splash)
        splash = -1;
    ::close(fds[0]);
    ::waitpid(starter, nullptr, 0);
    // -1 when the pipe could not be made or no pid arrived, which the caller's check rejects.
    return splash;
}

TEST(SplashProgram, EndsByItselfWhenTheProgramThatStartedItEnds) {
    for (int lifeMs : {1500, 0}) { // ends while the splash runs, or before it is up
        pid_t splash = startFromAStarterThatEnds(lifeMs);
        ASSERT_GT(splash, 0);
        EXPECT_TRUE(eventually([&] { return !processRunning(splash); })) << lifeMs;
        // Kills a splash that failed to end so it does not linger into later tests.
        if (processRunning(splash))
            ::kill(splash, SIGKILL);
    }
}

// One start makes one running copy and one end removes it, with nothing logged.
TEST_F(ObjPrgBarTest, StartThenEnd) {
    installSplash();
    ObjPrgBar(true);
    ASSERT_TRUE(eventually([&] { return runningCopies(splash) == 1; }));
    ObjPrgBar(false);
    EXPECT_TRUE(eventually([&] { return runningCopies(splash) == 0; }));
    EXPECT_TRUE(folder.logLines().empty());
}

// Two starts make two copies, and a single end stops both.
TEST_F(ObjPrgBarTest, OneEndEndsEveryCopy) {
    installSplash();
    ObjPrgBar(true);
    ObjPrgBar(true);
    ASSERT_TRUE(eventually([&] { return runningCopies(splash) == 2; }));
    ObjPrgBar(false);
    EXPECT_TRUE(eventually([&] { return runningCopies(splash) == 0; }));
}

// Ending with no splash started shows no message and logs nothing.
TEST_F(ObjPrgBarTest, EndWithoutStartDoesNothing) {
    installSplash();
    ObjPrgBar(false);
    EXPECT_TRUE(folder.logLines().empty());
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

// Without installSplash the program file is missing: the start logs one line with code 53 under
// ObjPrgBar, the end adds nothing and no box appears.
TEST_F(ObjPrgBarTest, MissingSplashProgramLogsAtStartOnly) {
    ObjPrgBar(true);
    ObjPrgBar(false);
    const auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[53] [ObjPrgBar---] \t"), std::string::npos) << lines[0];
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

} // namespace
