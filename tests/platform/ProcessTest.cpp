#include "Process.h"
#include "SingleInstance.h"
#include "TestHelpers.h"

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
#include <set>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tolvex;
namespace fs = std::filesystem;

namespace {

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
int zombieChildren() {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == ::getpid() && state == 'Z')
            ++count;
    }
    return count;
}

// Copies of system programs in a folder of the test's own, so that ending "every copy" can
// never reach a process the test did not start.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "tolvex-proc-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(templ.data()));
        dir = templ;
    }
    void TearDown() override {
        for (pid_t pid : forked) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string copyOf(const char* program, const std::string& name) {
        const fs::path copy = dir / name;
        fs::create_directories(copy.parent_path());
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }
    // A copy started the way another program or an earlier run would: not through us.
    pid_t startElsewhere(const std::string& program, const char* argument) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        forked.push_back(pid);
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
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* saved = std::getenv(name))
            saved_ = saved;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST_F(ProcessTest, SecondLockOfTheSameNameIsRefusedUntilTheFirstEnds) {
    // The test's own folder as the runtime folder: no lock or folder is left behind in /tmp.
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", dir.c_str());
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

TEST_F(ProcessTest, LockWithoutARuntimeFolderCannotBeTakenByAnotherUser) {
    const std::string name = "tolvex-test-other-" + std::to_string(::getpid());
    const std::string uid = std::to_string(::getuid());
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnvironment config("TOLVEX_CONFIG_DIR", (dir / "config").c_str());
    const std::string sharedLock = "/tmp/" + name + "-" + uid + ".lock";
    const std::string privateFolder = "/tmp/" + name + "-" + uid;

    // Another local user plants the lock where it used to be, and the private folder too, and
    // holds both.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    pid_t other = ::fork();
    if (other == 0) {
        if (::getuid() == 0 &&
            (::setgid(65534) != 0 || ::setuid(tolvex::testing::nobodyUid()) != 0))
            ::_exit(125);
        ::umask(0);
        ::mkdir(privateFolder.c_str(), 0777);
        int a = ::open(sharedLock.c_str(), O_RDWR | O_CREAT, 0666);
        int b = ::open((privateFolder + "/" + name + "-" + uid + ".lock").c_str(), O_RDWR | O_CREAT,
                       0666);
        bool held = a >= 0 && b >= 0 && ::flock(a, LOCK_EX) == 0 && ::flock(b, LOCK_EX) == 0;
        char c = held ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    forked.push_back(other);
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(c, 'y');

    {
        SingleInstanceLock first;
        EXPECT_TRUE(first.acquire(name));
        SingleInstanceLock second;
        EXPECT_FALSE(second.acquire(name)); // still one copy only
    }
    ::kill(other, SIGKILL);
    std::error_code ec;
    fs::remove(sharedLock, ec);
    fs::remove_all(privateFolder, ec);
}

TEST_F(ProcessTest, LockFolderInTmpIsMadePrivate) {
    const std::string name = "tolvex-test-private-" + std::to_string(::getpid());
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", nullptr);
    const std::string folder = "/tmp/" + name + "-" + std::to_string(::getuid());
    {
        SingleInstanceLock lock;
        ASSERT_TRUE(lock.acquire(name));
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST_F(ProcessTest, StartsWithoutAShellAndEndsRunningCopies) {
    const std::string splash = copyOf("/bin/sleep", "program/qarin_LoadingEx.exe");
    const std::string other = copyOf("/bin/sleep", "other/sleep");

    // Shell syntax in an argument stays a plain argument.
    const fs::path marker = dir / "marker";
    EXPECT_TRUE(startProgram("/bin/echo", {"; touch " + marker.string()}));
    EXPECT_FALSE(startProgram((dir / "missing").string()));
    EXPECT_EQ(spawnProgram((dir / "missing").string()), -1);

    pid_t copy = spawnProgram(splash, {"30"});
    ASSERT_GT(copy, 0);
    pid_t unrelated = spawnProgram(other, {"30"});
    ASSERT_GT(unrelated, 0);
    EXPECT_EQ(endRunningCopies(splash), 1);
    EXPECT_FALSE(processRunning(copy));
    EXPECT_TRUE(processRunning(unrelated));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fileExists(splash));
    EXPECT_FALSE(fileExists(dir.string()));
    EXPECT_EQ(endRunningCopies((dir / "never-started").string()), 0);
    EXPECT_EQ(endRunningCopies(other), 1);
}

TEST_F(ProcessTest, EndedCopiesAreCollectedBeforeTheEndReturns) {
    const std::string splash = copyOf("/bin/sleep", "program/qarin_LoadingEx.exe");
    pid_t first = spawnProgram(splash, {"30"});
    pid_t second = spawnProgram(splash, {"30"});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(endRunningCopies(splash), 2);
    // Not even a zombie is left.
    EXPECT_EQ(processState(first), 0);
    EXPECT_EQ(processState(second), 0);
    EXPECT_FALSE(isRunningChild(first));
}

TEST_F(ProcessTest, ProgramsThatEndByThemselvesLeaveNoZombie) {
    const std::string quick = copyOf("/bin/true", "quick");
    pid_t pid = spawnProgram(quick);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(eventually([&] { return processState(pid) == 0; }));

    // As the browser opener does, which ends as soon as it has handed the address on.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(startProgram(quick, {"http://127.0.0.1/"}));
    EXPECT_TRUE(eventually([] { return zombieChildren() == 0; }));
}

TEST_F(ProcessTest, ALinkAtTheProgramPathIsNotFollowedToOtherPrograms) {
    // The user runs some program; the splash file is made a link to it.
    const std::string program = copyOf("/bin/sleep", "elsewhere/editor");
    pid_t users = startElsewhere(program, "30");
    fs::create_directories(dir / "program");
    const std::string splash = (dir / "program/qarin_LoadingEx.exe").string();
    fs::create_symlink(program, splash);

    pid_t ours = spawnProgram(splash, {"30"});
    ASSERT_GT(ours, 0);
    EXPECT_EQ(endRunningCopies(splash), 1);
    EXPECT_FALSE(processRunning(ours));
    EXPECT_TRUE(processRunning(users));
}

TEST_F(ProcessTest, CopiesOfTheFileAreEndedAlsoWhenTheFileWasReplaced) {
    const std::string splash = copyOf("/bin/sleep", "program/qarin_LoadingEx.exe");
    pid_t earlierRun = startElsewhere(splash, "30");
    pid_t ours = spawnProgram(splash, {"30"});
    ASSERT_GT(ours, 0);
    // An update puts a new file in its place.
    const std::string fresh = copyOf("/bin/sleep", "program/new.exe");
    fs::rename(fresh, splash);

    EXPECT_EQ(endRunningCopies(splash), 2);
    EXPECT_FALSE(processRunning(ours));
    EXPECT_TRUE(eventually([&] { return !processRunning(earlierRun); }));
}

TEST_F(ProcessTest, StartedProgramsInheritNoDescriptorOfOurs) {
    // Descriptors as a library opens them: without close-on-exec.
    int file = ::open("/dev/null", O_RDONLY);
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(sock, 0);
    const std::string program = copyOf("/bin/sleep", "lister");
    pid_t pid = spawnProgram(program, {"30"});
    ASSERT_GT(pid, 0);
    // The child's loader opens its libraries as descriptor 3 for a moment; an inherited
    // descriptor stays for good.
    std::set<std::string> descriptors;
    const bool onlyStandard = eventually([&] {
        descriptors.clear();
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
            descriptors.insert(entry.path().filename().string());
        return descriptors == std::set<std::string>{"0", "1", "2"};
    });
    EXPECT_TRUE(onlyStandard);
    for (const auto& fd : descriptors)
        EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2") << "inherited descriptor " << fd;
    ::close(file);
    ::close(sock);
    EXPECT_EQ(endRunningCopies(program), 1);
}

TEST_F(ProcessTest, AddedEnvironmentReplacesAnEntryOfTheSameName) {
    ScopedEnvironment inherited("TOLVEX_TEST_VALUE", "old");
    const std::string out = (dir / "out").string();
    pid_t pid = spawnProgram("/bin/sh", {"-c", "printf %s \"$TOLVEX_TEST_VALUE\" > " + out},
                             {"TOLVEX_TEST_VALUE=new"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(eventually([&] { return !isRunningChild(pid); }));
    std::ifstream in(out);
    std::string value;
    std::getline(in, value);
    EXPECT_EQ(value, "new");
}

} // namespace
