#include "platform/ProcessSpawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolvex::spawn {

namespace {

std::string_view variableOf(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

// Closes a descriptor on every way out.
struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    explicit OwnedFd(int f) : fd(f) {}
    ~OwnedFd() {
        if (fd >= 0)
            ::close(fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
};

// A close-on-exec copy at 3 or above: the child's dup2 onto 0..2 then never meets a source
// that is already in place (dup2 onto itself would keep close-on-exec) and the closing of
// everything above 2 keeps what it must.
int aboveStandard(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

struct ChildPlan {
    const char* path;
    char* const* argv;
    char* const* envp;
    int input, output, error, report;
    bool ownGroup;
    bool outlivesUs;
    pid_t parent;
    int highestFd;
};

void closeAbove2Except(int keep, int highest) {
    if (::close_range(3, static_cast<unsigned>(keep - 1), 0) == 0 &&
        ::close_range(static_cast<unsigned>(keep + 1), ~0u, 0) == 0)
        return;
    for (int fd = 3; fd <= highest; ++fd)
        if (fd != keep)
            ::close(fd);
}

// Between fork and exec: async-signal-safe calls only.
[[noreturn]] void runChild(const ChildPlan& plan) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            ::sigaction(s, &standard, nullptr);
    if (plan.outlivesUs) {
        // Out of our group and terminal too, so that nothing sent to them at our end reaches it.
        ::setsid();
    } else {
        if (plan.ownGroup)
            ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before the request above was made.
        if (::getppid() != plan.parent)
            ::_exit(127);
    }
    if (::dup2(plan.input, STDIN_FILENO) < 0 || ::dup2(plan.output, STDOUT_FILENO) < 0 ||
        ::dup2(plan.error, STDERR_FILENO) < 0) {
        int e = errno;
        (void)!::write(plan.report, &e, sizeof e);
        ::_exit(127);
    }
    closeAbove2Except(plan.report, plan.highestFd);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.path, plan.argv, plan.envp);
    int e = errno;
    (void)!::write(plan.report, &e, sizeof e);
    ::_exit(127);
}

} // namespace

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& added) {
    std::vector<std::string> merged;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::string& a) {
            return variableOf(a) == variableOf(entry);
        });
        if (!replaced)
            merged.emplace_back(entry);
    }
    merged.insert(merged.end(), added.begin(), added.end());
    return merged;
}

pid_t startChild(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& addedEnvironment, const Descriptors& descriptors,
                 bool ownGroup, int& error, Lifetime lifetime) {
    error = 0;
    std::vector<std::string> environment = mergedEnvironment(addedEnvironment);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore;
    argStore.push_back(path);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    OwnedFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    int reportPipe[2];
    if (devNull.fd < 0 || ::pipe2(reportPipe, O_CLOEXEC) != 0) {
        error = errno;
        return -1;
    }
    OwnedFd reportRead(reportPipe[0]);
    OwnedFd reportWrite(aboveStandard(reportPipe[1]));
    ::close(reportPipe[1]);
    auto given = [&](int fd) { return aboveStandard(fd >= 0 ? fd : devNull.fd); };
    OwnedFd input(given(descriptors.input)), output(given(descriptors.output)),
        errorOut(given(descriptors.error));
    if (reportWrite.fd < 0 || input.fd < 0 || output.fd < 0 || errorOut.fd < 0) {
        error = errno ? errno : EMFILE;
        return -1;
    }
    rlimit files{};
    int highest = 65535;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        highest = static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20));
    const ChildPlan plan{path.c_str(),   argv.data(), envp.data(),
                         input.fd,       output.fd,   errorOut.fd,
                         reportWrite.fd, ownGroup,    lifetime == Lifetime::OutlivesUs,
                         ::getpid(),     highest};

    // No handler of ours may run in the child before its dispositions are reset.
    sigset_t all, saved;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t pid = ::fork();
    if (pid == 0)
        runChild(plan);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (pid < 0) {
        error = forkError;
        return -1;
    }
    ::close(reportWrite.fd);
    reportWrite.fd = -1;
    // Closed by the exec: nothing to read. Otherwise the child says why it could not run.
    int childError = 0;
    ssize_t n;
    while ((n = ::read(reportRead.fd, &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    if (n <= 0)
        return pid;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    error = childError ? childError : ECHILD;
    return -1;
}

} // namespace tolvex::spawn
