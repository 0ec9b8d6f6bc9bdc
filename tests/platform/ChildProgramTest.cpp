/*
 * Tests ChildProgram, which starts a program, reads its output in pieces with a timeout, and
 * reports how it ended. The tests cover arguments passed unchanged, exit status and start
 * failures, which descriptors and signal settings the child starts with, and a child killed and
 * reaped by kill() or when the object is destroyed.
 */
#include "ChildProgram.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tolvex;

namespace {

// Everything the child writes, until it closes its output.
std::string output(ChildProgram& child) {
    std::string out;
    // readSome appends to out; the loop ends on any result other than Data, such as the end of
    // output.
    while (child.readSome(out, 10000) == ChildProgram::Read::Data) {
    }
    return out;
}

TEST(ChildProgram, HandsOnTheOutputAndTellsHowTheChildEnded) {
    ChildProgram child;
    // Spaces, a semicolon and $HOME come back as given, so no shell reads the argument.
    ASSERT_TRUE(child.start("/bin/echo", {"한 줄; $HOME"}));
    EXPECT_EQ(output(child), "한 줄; $HOME\n");
    EXPECT_TRUE(child.finish());
    EXPECT_GT(child.peakKilobytes(), 0);

    // The same object starts a second child after finish; /bin/false exits nonzero, so finish
    // returns false.
    ASSERT_TRUE(child.start("/bin/false", {}));
    EXPECT_EQ(output(child), "");
    EXPECT_FALSE(child.finish());

    EXPECT_FALSE(child.start("/nonexistent/program", {}));
    EXPECT_FALSE(child.errorText().empty());
}

// Sockets and files this process holds (a database connection, say) stay here, even those
// opened without close-on-exec; input and error output are /dev/null.
TEST(ChildProgram, InheritsNoDescriptorOfThisProcess) {
    // Opened without close-on-exec, like the socket pair, so only ChildProgram can keep them from
    // the child.
    int file = ::open("/dev/null", O_RDONLY);
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    ChildProgram child;
    ASSERT_TRUE(child.start("/bin/ls", {"/proc/self/fd"}));
    EXPECT_EQ(output(child), "0\n1\n2\n3\n"); // 3: the folder ls reads
    EXPECT_TRUE(child.finish());
    // Both input and error output must point to /dev/null.
    ASSERT_TRUE(child.start("/bin/readlink", {"/proc/self/fd/0", "/proc/self/fd/2"}));
    EXPECT_EQ(output(child), "/dev/null\n/dev/null\n");
    EXPECT_TRUE(child.finish());
    ::close(file);
    ::close(sockets[0]);
    ::close(sockets[1]);
}

TEST(ChildProgram, StartsWithSignalsAtTheirDefaults) {
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &saved);
    // A blocked mask and ignored signals both survive exec, so the child would inherit them unless
    // ChildProgram resets them.
    sigset_t block, savedMask;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, &savedMask);
    ChildProgram child;
    ASSERT_TRUE(child.start("/bin/grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}));
    unsigned long long blocked = ~0ull, ignored = ~0ull;
    ASSERT_EQ(std::sscanf(output(child).c_str(), "SigBlk: %llx SigIgn: %llx", &blocked, &ignored),
              2);
    child.finish();
    EXPECT_EQ(blocked, 0u);
    // SIGINT is bit SIGINT - 1 of the SigIgn mask.
    EXPECT_EQ(ignored & (1ull << (SIGINT - 1)), 0u);
    ::pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    ::sigaction(SIGINT, &saved, nullptr);
}

TEST(ChildProgram, ASilentChildIsKilledAndReaped) {
    ChildProgram child;
    ASSERT_TRUE(child.start("/bin/sleep", {"30"}));
    const pid_t pid = child.pid();
    std::string out;
    // Silent: the child still runs but wrote nothing within the timeout.
    EXPECT_EQ(child.readSome(out, 100), ChildProgram::Read::Silent);
    child.kill();
    // Gone, not a zombie: the id no longer names a process.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ChildProgram, AChildStillRunningAtTheEndIsKilledAndReaped) {
    pid_t pid = -1;
    {
        ChildProgram child;
        ASSERT_TRUE(child.start("/bin/sleep", {"30"}));
        // The object leaves scope while sleep still runs; its destructor must kill and reap the
        // child.
        pid = child.pid();
    }
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
