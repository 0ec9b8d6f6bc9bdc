/*
 * Exercises the Linux process layer: starting programs through Process, runProgram, startDetached
 * and startOnItsOwn, ending copies of a program file with endRunningCopies, and taking a
 * SingleInstanceLock. Every ProcessTest gets a fresh private folder, and the programs it ends are
 * copies of system binaries placed there, so matching by program path reaches only processes the
 * test started. Processes the test forks itself are listed so that TearDown can kill and reap
 * them. Results are judged from /proc (running state, descriptors, signal masks) and from the
 * child's output. Polling with eventually absorbs the delay between an action and its visible
 * effect.
 */
#include "platform/Process.h"
#include "TestHelpers.h"
#include "platform/SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tolvex;
namespace fs = std::filesystem;

namespace {

// Checks the condition every 20 ms until it holds or the budget is spent. A last check after the
// loop counts a condition that became true during the final sleep; with the default 10000 ms that
// is up to 501 checks.
bool eventually(const std::function<bool()>& condition, int milliseconds = 10000) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

using tolvex::testing::processRunning;
using tolvex::testing::processState;

// Children of this process that ended and were never collected.
long zombieChildren() {
    // 'Z' is the state letter Linux reports for a process that has exited but has not been waited
    // for.
    const auto children = tolvex::testing::childProcesses();
    return std::count_if(children.begin(), children.end(),
                         [](const auto& child) { return child.state == 'Z'; });
}

// Copies of system programs in a folder of the test's own, so that ending "every copy" can
// never reach a process the test did not start.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "tolvex-proc-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place inside templ's buffer and creates the folder with
        // mode 0700; a null result fails the test here.
        ASSERT_TRUE(::mkdtemp(templ.data()));
        dir = templ;
    }
    void TearDown() override {
        // Only processes from startElsewhere are listed. SIGKILL followed by waitpid leaves
        // neither a running process nor a zombie behind after the test.
        for (pid_t pid : forked) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        // The error_code overload keeps TearDown from throwing when removal partly fails.
        fs::remove_all(dir, ec);
    }
    std::string copyOf(const char* program, const std::string& name) {
        // The name may include a subfolder such as "program/", so its parent is made first;
        // overwriting lets a test copy to a name it has used before.
        const fs::path copy = dir / name;
        fs::create_directories(copy.parent_path());
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }
    // A copy started the way another program or an earlier run would: not through us.
    pid_t startElsewhere(const std::string& program, const char* argument) {
        // A raw fork and exec, not the library, as another program would start it. If exec fails,
        // the child leaves with 127 through _exit, so it runs none of the test binary's exit
        // handlers.
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        forked.push_back(pid);
        // Waits until /proc/<pid>/exe names the copied program, that is, until exec has happened;
        // before that the child still runs the test binary and would not count as a copy.
        EXPECT_TRUE(eventually([&] {
            std::error_code ec;
            return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == program;
        }));
        return pid;
    }

    fs::path dir;
    std::vector<pid_t> forked;
};

class ScopedEnvironment {
public:
    // The current value is saved before the change; a null value unsets the variable for the
    // object's lifetime.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* saved = std::getenv(name))
            saved_ = saved;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts back the saved value, or unsets the variable when there was none before.
    ~ScopedEnvironment() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // The pointer is kept, not copied; every caller passes a string literal for the name.
    const char* name_;
    std::optional<std::string> saved_;
};

ProgramOptions withArgs(std::vector<std::string> args, std::vector<std::string> env = {}) {
    ProgramOptions options;
    options.args = std::move(args);
    options.environment = std::move(env);
    return options;
}

// startDetached answers a pid above zero on success and -1 when the program could not be started.
bool startsDetached(const std::string& path, std::vector<std::string> args = {}) {
    return startDetached(path, withArgs(std::move(args))) > 0;
}

// Everything a waited child writes, until it closes its output.
std::string output(Process& child) {
    std::string out;
    // readSome appends to out; the loop stops at the first answer other than Data, such as end of
    // output or 10 s of silence.
    while (child.readSome(out, 10000) == Process::Read::Data) {
    }
    return out;
}

std::string outputOf(const std::string& path, std::vector<std::string> args) {
    Process child;
    ProgramOptions options = withArgs(std::move(args));
    options.output = StreamTo::Pipe;
    // A marker text that no expected output equals, so a failed start shows up in the comparison.
    if (!child.start(path, options))
        return "<not started>";
    std::string out = output(child);
    child.wait(10000);
    return out;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls until the file holds an integer, because the shell writes it after the test starts
// waiting; stays -1 if nothing readable appears within 10 s.
pid_t pidIn(const fs::path& path) {
    pid_t pid = -1;
    eventually([&] {
        std::ifstream in(path);
        return static_cast<bool>(in >> pid);
    });
    return pid;
}

TEST_F(ProcessTest, SecondLockOfTheSameNameIsRefusedUntilTheFirstEnds) {
    // The test's own folder as the runtime folder: no lock or folder is left behind in /tmp.
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", dir.c_str());
    // The process id in the name keeps concurrent test runs from contending for one lock.
    const std::string name = "tolvex-test-" + std::to_string(::getpid());
    {
        // The inner scope ends both locks, so the later acquire only succeeds if destroying the
        // holder released the lock.
        SingleInstanceLock first;
        ASSERT_TRUE(first.acquire(name));
        SingleInstanceLock second;
        EXPECT_FALSE(second.acquire(name));
    }
    SingleInstanceLock again;
    EXPECT_TRUE(again.acquire(name));
}

TEST_F(ProcessTest, LockWithoutARuntimeFolderCannotBeTakenByAnotherUser) {
    const std::string name = "tolvex-test-other-" + std::to_string(::getpid());
    const std::string uid = std::to_string(::getuid());
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnvironment config("TOLVEX_CONFIG_DIR", (dir / "config").c_str());
    // The paths in /tmp where a lock for this user could be looked for when XDG_RUNTIME_DIR is
    // unset.
    const std::string sharedLock = "/tmp/" + name + "-" + uid + ".lock";
    const std::string privateFolder = "/tmp/" + name + "-" + uid;

    // Another local user plants the lock where it used to be, and the private folder too, and
    // holds both.
    int ready[2];
    // The parent blocks on this pipe until the other process reports whether it holds both locks.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    pid_t other = ::fork();
    if (other == 0) {
        // Run as root, the child drops to group 65534 and the nobody user so the planted files
        // belong to someone else; it exits with 125 if that fails.
        if (::getuid() == 0 &&
            (::setgid(65534) != 0 || ::setuid(tolvex::testing::nobodyUid()) != 0))
            ::_exit(125);
        ::umask(0);
        ::mkdir(privateFolder.c_str(), 0777);
        int a = ::open(sharedLock.c_str(), O_RDWR | O_CREAT, 0666);
        int b = ::open((privateFolder + "/" + name + "-" + uid + ".lock").c_str(), O_RDWR | O_CREAT,
                       0666);
        // Short-circuiting stops at the first failed open or flock; held is true only with both
        // files exclusively locked.
        bool held = a >= 0 && b >= 0 && ::flock(a, LOCK_EX) == 0 && ::flock(b, LOCK_EX) == 0;
        // The child reports y or n, then pauses with both locks held until the test kills it.
        char c = held ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    forked.push_back(other);
    ::close(ready[1]);
    char c = 0;
    // The write end was closed here, so if the child dies before writing, read returns 0 and the
    // assertion fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(c, 'y');

    {
        SingleInstanceLock first;
        // Acquiring succeeds while the other user's files are held, so neither planted path is the
        // lock used.
        EXPECT_TRUE(first.acquire(name));
        SingleInstanceLock second;
        EXPECT_FALSE(second.acquire(name)); // still one copy only
    }
    ::kill(other, SIGKILL);
    std::error_code ec;
    // These files lie outside the test folder, so TearDown would not remove them.
    fs::remove(sharedLock, ec);
    fs::remove_all(privateFolder, ec);
}

TEST_F(ProcessTest, LockFolderInTmpIsMadePrivate) {
    const std::string name = "tolvex-test-private-" + std::to_string(::getpid());
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", nullptr);
    // The folder acquire makes under /tmp for this user when there is no runtime folder.
    const std::string folder = "/tmp/" + name + "-" + std::to_string(::getuid());
    {
        SingleInstanceLock lock;
        ASSERT_TRUE(lock.acquire(name));
        struct stat st {};
        // lstat, so a link planted at that name would fail S_ISDIR instead of reporting its
        // target.
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST_F(ProcessTest, StartsWithoutAShellAndEndsRunningCopies) {
    // A copy bearing the splash program's name, inside the test folder, so ending its copies
    // reaches nothing else.
    const std::string splash = copyOf("/bin/sleep", "program/qarin_LoadingEx.exe");
    const std::string other = copyOf("/bin/sleep", "other/sleep");

    // Shell syntax in an argument stays a plain argument.
    const fs::path marker = dir / "marker";
    // echo prints the argument as it is; had a shell run it, touch would create the marker checked
    // below.
    EXPECT_TRUE(startsDetached("/bin/echo", {"; touch " + marker.string()}));
    EXPECT_FALSE(startsDetached((dir / "missing").string()));
    EXPECT_EQ(startDetached((dir / "missing").string()), -1);

    pid_t copy = startDetached(splash, withArgs({"30"}));
    ASSERT_GT(copy, 0);
    pid_t unrelated = startDetached(other, withArgs({"30"}));
    ASSERT_GT(unrelated, 0);
    // Both processes run the same binary content, yet only the one started from splash is counted
    // and ended.
    EXPECT_EQ(endRunningCopies(splash), 1);
    EXPECT_FALSE(processRunning(copy));
    EXPECT_TRUE(processRunning(unrelated));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fileExists(splash));
    // fileExists answers false for a folder.
    EXPECT_FALSE(fileExists(dir.string()));
    EXPECT_EQ(endRunningCopies((dir / "never-started").string()), 0);
    EXPECT_EQ(endRunningCopies(other), 1);
}

TEST_F(ProcessTest, EndedCopiesAreCollectedBeforeTheEndReturns) {
    const std::string splash = copyOf("/bin/sleep", "program/qarin_LoadingEx.exe");
    pid_t first = startDetached(splash, withArgs({"30"}));
    pid_t second = startDetached(splash, withArgs({"30"}));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(endRunningCopies(splash), 2);
    // Not even a zombie is left.
    EXPECT_EQ(processState(first), 0);
    EXPECT_EQ(processState(second), 0);
    EXPECT_FALSE(isRunningChild(first));
}

TEST_F(ProcessTest, ALinkAtTheProgramPathIsNotFollowedToOtherPrograms) {
    // The user runs some program; the splash file is made a link to it.
    const std::string program = copyOf("/bin/sleep", "elsewhere/editor");
    // The user's program runs from its own path before splash becomes a link to that same file.
    pid_t users = startElsewhere(program, "30");
    fs::create_directories(dir / "program");
    const std::string splash = (dir / "program/qarin_LoadingEx.exe").string();
    fs::create_symlink(program, splash);

    pid_t ours = startDetached(splash, withArgs({"30"}));
    ASSERT_GT(ours, 0);
    // The process started through the link counts as a copy, while the user's process running the
    // link's target does not.
    EXPECT_EQ(endRunningCopies(splash), 1);
    EXPECT_FALSE(processRunning(ours));
    EXPECT_TRUE(processRunning(users));
}

TEST_F(ProcessTest, CopiesOfTheFileAreEndedAlsoWhenTheFileWasReplaced) {
    const std::string splash = copyOf("/bin/sleep", "program/qarin_LoadingEx.exe");
    pid_t earlierRun = startElsewhere(splash, "30");
    pid_t ours = startDetached(splash, withArgs({"30"}));
    ASSERT_GT(ours, 0);
    // An update puts a new file in its place.
    const std::string fresh = copyOf("/bin/sleep", "program/new.exe");
    // The rename replaces the directory entry while both processes still run the old, now unlinked
    // file; they must still count as copies of splash.
    fs::rename(fresh, splash);

    EXPECT_EQ(endRunningCopies(splash), 2);
    EXPECT_FALSE(processRunning(ours));
    // Polled rather than checked once: this process was not started through the library.
    EXPECT_TRUE(eventually([&] { return !processRunning(earlierRun); }));
}

TEST_F(ProcessTest, HandsOnTheOutputAndTellsHowTheChildEnded) {
    Process child;
    // The semicolon, the $HOME and the Korean text must reach echo unchanged, as no shell
    // interprets them.
    ProgramOptions options = withArgs({"한 줄; $HOME"});
    options.output = StreamTo::Pipe;
    ASSERT_TRUE(child.start("/bin/echo", options));
    EXPECT_EQ(output(child), "한 줄; $HOME\n");
    EXPECT_TRUE(child.wait(10000));
    EXPECT_TRUE(child.succeeded());
    // Read after wait, the child's peak memory use is above zero.
    EXPECT_GT(child.peakKilobytes(), 0);

    EXPECT_EQ(runProgram("/bin/sh", withArgs({"-c", "exit 3"}), 10000).exitCode, 3);
    // The same Process object is reused; a failed start answers false and leaves an error text.
    EXPECT_FALSE(child.start("/nonexistent/program", options));
    EXPECT_FALSE(child.errorText().empty());
    EXPECT_FALSE(runProgram("/nonexistent/program", {}, 10000).started);

    // Standard error joins the output when asked, else it is discarded; so is a file's.
    const std::vector<std::string> both = {"-c", "echo out; echo err >&2"};
    options = withArgs(both);
    options.output = StreamTo::Pipe;
    EXPECT_TRUE(child.start("/bin/sh", options));
    // Without errorToOutput, only standard output reaches the pipe; err is discarded.
    EXPECT_EQ(output(child), "out\n");
    options.errorToOutput = true;
    EXPECT_TRUE(child.start("/bin/sh", options));
    EXPECT_EQ(output(child), "out\nerr\n");
    options.output = StreamTo::File;
    options.outputFile = (dir / "both.txt").string();
    // With output to a file, errorToOutput still sends both streams into it.
    EXPECT_EQ(runProgram("/bin/sh", options, 10000).exitCode, 0);
    EXPECT_EQ(fileText(dir / "both.txt"), "out\nerr\n");
}

TEST_F(ProcessTest, InputFromAPipeOrAFile) {
    Process cat;
    ProgramOptions options;
    options.input = StreamTo::Pipe;
    options.output = StreamTo::Pipe;
    ASSERT_TRUE(cat.start("/bin/cat", options));
    EXPECT_TRUE(cat.writeInput("한 줄\n"));
    // Closing the input gives cat end of file, so it writes what it got and exits.
    cat.closeInput();
    EXPECT_EQ(output(cat), "한 줄\n");
    EXPECT_TRUE(cat.wait(10000));

    // The temporary stream is flushed and closed at the end of this statement, before cat opens
    // the file.
    std::ofstream(dir / "in.txt") << "from a file";
    options.input = StreamTo::File;
    options.inputFile = (dir / "in.txt").string();
    ASSERT_TRUE(cat.start("/bin/cat", options));
    EXPECT_EQ(output(cat), "from a file");

    // A child that no longer reads: the write fails here, this process goes on.
    options.input = StreamTo::Pipe;
    // /bin/true exits without reading, so after the wait the pipe has no reader. A 1 MiB write
    // must answer false while the test process goes on running.
    ASSERT_TRUE(cat.start("/bin/true", options));
    EXPECT_TRUE(cat.wait(10000));
    EXPECT_FALSE(cat.writeInput(std::string(1 << 20, 'x')));
}

// Sockets and files this process holds (a database connection, say) stay here, even those
// opened without close-on-exec; input and error output are /dev/null.
TEST_F(ProcessTest, NoDescriptorOfOursReachesAStartedProgram) {
    // Descriptors as a library opens them: without close-on-exec.
    int file = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(file, 0);
    // A high descriptor number and a socket, both opened without close-on-exec, as a library might
    // leave them.
    ASSERT_EQ(::dup2(file, 100), 100);
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);

    // Waited for, reading its output: ls's own descriptor 3 is the folder it lists.
    EXPECT_EQ(outputOf("/bin/ls", {"/proc/self/fd"}), "0\n1\n2\n3\n");
    // A child whose output goes to a pipe has /dev/null as both standard input and standard error.
    EXPECT_EQ(outputOf("/bin/readlink", {"/proc/self/fd/0", "/proc/self/fd/2"}),
              "/dev/null\n/dev/null\n");
    // Run to its end into a file.
    ProgramOptions options = withArgs({"/proc/self/fd"});
    options.output = StreamTo::File;
    options.outputFile = (dir / "fds.txt").string();
    EXPECT_EQ(runProgram("/bin/ls", options, 10000).exitCode, 0);
    EXPECT_EQ(fileText(dir / "fds.txt"), "0\n1\n2\n3\n");

    // Detached. The child's loader opens its libraries as descriptor 3 for a moment; an
    // inherited descriptor stays for good.
    const std::string program = copyOf("/bin/sleep", "lister");
    pid_t pid = startDetached(program, withArgs({"30"}));
    ASSERT_GT(pid, 0);
    std::set<std::string> descriptors;
    // Polled because the loader briefly holds descriptor 3; an inherited descriptor would stay and
    // keep the set from ever matching.
    const bool onlyStandard = eventually([&] {
        descriptors.clear();
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
            descriptors.insert(entry.path().filename().string());
        return descriptors == std::set<std::string>{"0", "1", "2"};
    });
    EXPECT_TRUE(onlyStandard);
    // Names each extra descriptor in the failure output.
    for (const auto& fd : descriptors)
        EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2") << "inherited descriptor " << fd;
    EXPECT_EQ(endRunningCopies(program), 1);
    ::close(100);
    ::close(file);
    ::close(sock);
}

TEST_F(ProcessTest, StartsWithSignalsAtTheirDefaultsAndNoneBlocked) {
    // As a program that writes to pipes and handles its own end might set them.
    struct sigaction ignore {};
    // SIGTERM and SIGPIPE ignored and SIGUSR1 blocked in this thread, each old setting saved for
    // restoring at the end.
    ignore.sa_handler = SIG_IGN;
    struct sigaction savedTerm {
    }, savedPipe{};
    ::sigaction(SIGTERM, &ignore, &savedTerm);
    ::sigaction(SIGPIPE, &ignore, &savedPipe);
    sigset_t block, savedMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &block, &savedMask);

    // grep runs in the child and prints its own SigBlk and SigIgn lines, each a hexadecimal signal
    // mask.
    const std::string status = outputOf("/bin/grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"});
    // Both start as all ones, so a line that fails to parse cannot pass as zero.
    unsigned long long blocked = ~0ull, ignored = ~0ull;
    // The spaces in the format also match the newline between the two lines.
    EXPECT_EQ(std::sscanf(status.c_str(), "SigBlk: %llx SigIgn: %llx", &blocked, &ignored), 2)
        << status;
    EXPECT_EQ(blocked, 0u);
    EXPECT_EQ(ignored, 0u);

    ::pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    ::sigaction(SIGTERM, &savedTerm, nullptr);
    ::sigaction(SIGPIPE, &savedPipe, nullptr);
}

// Waited for or detached (the splash), a child ends with the program that started it, also
// when that program is killed; one started on its own (an installer, the browser opener)
// runs on.
TEST_F(ProcessTest, OnlyAChildStartedOnItsOwnOutlivesTheProgramThatStartedIt) {
    struct Case {
        const char* way;
        bool outlives;
    };
    for (const Case& c :
         {Case{"--waited", false}, Case{"--detached", false}, Case{"--on-its-own", true}}) {
        Process starter;
        ProgramOptions options = withArgs({"/bin/sleep", "60"});
        // Waiting is the helper's default and needs no flag; the other ways are put before the
        // program to start.
        if (std::string(c.way) != "--waited")
            options.args.insert(options.args.begin(), c.way);
        options.output = StreamTo::Pipe;
        // The helper starts /bin/sleep 60 in the requested way and prints the grandchild's pid on
        // a line, read below until a newline arrives.
        ASSERT_TRUE(starter.start(TOLVEX_START_AND_WAIT, options)) << c.way;
        std::string line;
        while (line.find('\n') == std::string::npos &&
               starter.readSome(line, 10000) == Process::Read::Data) {
        }
        const pid_t grandchild = std::atoi(line.c_str());
        ASSERT_GT(grandchild, 0) << c.way;
        ASSERT_TRUE(processRunning(grandchild)) << c.way;
        ::kill(starter.pid(), SIGKILL);
        EXPECT_TRUE(starter.wait(10000)) << c.way;
        if (c.outlives) {
            // Given time to be ended, as the others are.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_TRUE(processRunning(grandchild)) << c.way;
        } else {
            EXPECT_TRUE(eventually([&] { return !processRunning(grandchild); })) << c.way;
        }
        // Cleans up a grandchild left running, whichever case failed.
        if (processRunning(grandchild))
            ::kill(grandchild, SIGKILL);
    }
}

TEST_F(ProcessTest, ChildrenAreReapedHoweverTheyEnd) {
    Process child;
    ASSERT_TRUE(child.start("/bin/true"));
    const pid_t quick = child.pid();
    EXPECT_TRUE(child.wait(10000));
    // A processState of 0 after wait means the child was reaped, with no zombie left.
    EXPECT_EQ(processState(quick), 0);

    // Silent for longer than the idle limit: ended and reaped.
    ProgramOptions options = withArgs({"30"});
    options.output = StreamTo::Pipe;
    ASSERT_TRUE(child.start("/bin/sleep", options));
    const pid_t silent = child.pid();
    std::string out;
    // Each call returns once its 100 ms limit has passed, with the child still asleep; end must
    // then kill it and collect it.
    EXPECT_EQ(child.readSome(out, 100), Process::Read::Silent);
    EXPECT_FALSE(child.wait(100));
    child.end();
    EXPECT_EQ(processState(silent), 0);

    pid_t left = -1;
    {
        // Destroying a Process whose child is still running ends that child and reaps it.
        Process running;
        ASSERT_TRUE(running.start("/bin/sleep", withArgs({"30"})));
        left = running.pid();
    }
    EXPECT_EQ(processState(left), 0);

    // As the browser opener does, which ends as soon as it has handed the address on.
    const std::string opener = copyOf("/bin/true", "quick");
    // Three children that exit at once and are never waited for; none may remain a zombie.
    for (int i = 0; i < 3; ++i)
        ASSERT_GT(startOnItsOwn(opener, withArgs({"http://127.0.0.1/"})), 0);
    EXPECT_TRUE(eventually([] { return zombieChildren() == 0; }));
}

TEST_F(ProcessTest, AGroupOfItsOwnEndsWholeAtTheTimeOutAndAfterTheProgramEnded) {
    struct Case {
        const char* script;
        bool timesOut;
    };
    // In the first script the shell is still asleep at the 2 s limit, so the run times out. In the
    // second the shell exits at once, leaving only its background sleep running.
    for (const Case& c : {Case{"sleep 60 & echo $! > helper; sleep 60", true},
                          Case{"sleep 60 & echo $! > helper", false}}) {
        fs::remove(dir / "helper");
        // Changing into the test folder makes "helper" land there; the single quotes keep the path
        // one word for the shell.
        ProgramOptions options = withArgs({"-c", "cd '" + dir.string() + "'; " + c.script});
        // A group of its own puts the shell and its background sleep together, so ending the group
        // reaches the helper as well.
        options.ownGroup = true;
        const auto run = runProgram("/bin/sh", options, 2000);
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.timedOut, c.timesOut) << c.script;
        const pid_t helper = pidIn(dir / "helper");
        ASSERT_GT(helper, 0) << c.script;
        // The helper must end in both cases, when the run times out and when the shell exits
        // first.
        EXPECT_TRUE(eventually([&] { return !processRunning(helper); })) << c.script;
        if (processRunning(helper))
            ::kill(helper, SIGKILL);
    }
}

TEST_F(ProcessTest, WaitsLetWindowMessagesThrough) {
    int calls = 0;
    const LetMessagesThrough count = [&] { ++calls; };
    EXPECT_EQ(runProgram("/bin/sleep", withArgs({"0.5"}), 10000, count).exitCode, 0);
    // A 0.5 s run with at least 5 calls means the callback ran at least every 100 ms or so during
    // the wait.
    EXPECT_GE(calls, 5);

    calls = 0;
    Process child;
    ProgramOptions options = withArgs({"30"});
    options.output = StreamTo::Pipe;
    ASSERT_TRUE(child.start("/bin/sleep", options));
    std::string out;
    // Each 400 ms wait must call the callback at least 4 times, for reading and for waiting alike.
    EXPECT_EQ(child.readSome(out, 400, count), Process::Read::Silent);
    EXPECT_GE(calls, 4);
    calls = 0;
    EXPECT_FALSE(child.wait(400, count));
    EXPECT_GE(calls, 4);
}

TEST_F(ProcessTest, AddedEnvironmentReplacesAnEntryOfTheSameName) {
    ScopedEnvironment inherited("TOLVEX_TEST_VALUE", "old");
    ScopedEnvironment kept("TOLVEX_TEST_KEPT", "kept");
    // With no added entries, inherited variables reach the child unchanged.
    EXPECT_EQ(outputOf("/bin/sh", {"-c", "printf '%s %s' \"$TOLVEX_TEST_VALUE\" "
                                         "\"$TOLVEX_TEST_KEPT\""}),
              "old kept");
    Process child;
    ProgramOptions options =
        withArgs({"-c", "printf '%s %s %s' \"$TOLVEX_TEST_VALUE\" \"$TOLVEX_TEST_KEPT\" "
                        "\"$TOLVEX_TEST_ADDED\""},
                 {"TOLVEX_TEST_VALUE=new", "TOLVEX_TEST_ADDED=a=b"});
    options.output = StreamTo::Pipe;
    ASSERT_TRUE(child.start("/bin/sh", options));
    EXPECT_EQ(output(child), "new kept a=b");
}

} // namespace
