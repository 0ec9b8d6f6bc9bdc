/*
 * Starts child programs through spawn::startChild and owns what links us to one: a socket for its
 * input, a pipe for its output and, where the kernel offers it, a pidfd to wait on. start() sets
 * up the child's ends, hands them to the spawn and closes our copies; readSome() and writeInput()
 * move bytes. wait() polls collect() until the child has ended, and end() kills it and reaps it
 * with a blocking collect(). collect() is the one place that reaps: it records the exit code and
 * peak memory and moves pid_ to lastPid_. Waits with a hook call it between steps of at most 50
 * ms.
 */
#include "platform/Process.h"

#include "platform/ProcessSpawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tolvex {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait with a hook lets window messages through.
constexpr int kStepMillis = 50;

// Time left of a limit in milliseconds; -1 stands for no limit.
class Limit {
public:
    explicit Limit(int millis)
        : unbounded_(millis < 0), end_(Clock::now() + std::chrono::milliseconds(millis)) {}
    int left() const {
        if (unbounded_)
            return -1;
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        // Clamped at zero, so a passed end reads as 0 and over() turns true; it never reads as a
        // negative, which would mean no limit.
        return static_cast<int>(std::max<long long>(ms, 0));
    }
    bool over() const { return left() == 0; }
    // One step of a wait: the time left, but short enough to let messages through in time.
    int step(bool letting) const {
        const int l = left();
        if (!letting)
            return l;
        // Example: with 120 ms left this gives 50, and with 30 left it gives 30; without a limit,
        // a wait with a hook still wakes every 50 ms.
        return l < 0 ? kStepMillis : std::min(l, kStepMillis);
    }

private:
    bool unbounded_;
    Clock::time_point end_;
};

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

std::string systemError(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

} // namespace

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

Process::~Process() {
    end();
}

bool Process::start(const std::string& path, const ProgramOptions& options) {
    end();
    error_.clear();
    exitCode_ = -1;
    peakKilobytes_ = 0;
    lastPid_ = -1;
    ownGroup_ = options.ownGroup;

    // The child's ends, closed here once it has its copies.
    int childInput = -1, childOutput = -1;
    // Runs on every way out of start(); our copies of the child's ends are closed whether or not
    // the spawn succeeded.
    auto closeChildEnds = [&] {
        closeFd(childInput);
        closeFd(childOutput);
    };
    auto failed = [&](const char* what, int error) {
        closeChildEnds();
        closePipes();
        error_ = systemError(what, error);
        return false;
    };
    if (options.input == StreamTo::Pipe) {
        // A socket rather than a pipe: a write to a child that has ended answers an error
        // instead of raising SIGPIPE here.
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return failed("socketpair", errno);
        // We keep pair[0] and only write to it; its read side is shut below, since only the child
        // reads.
        input_ = pair[0];
        childInput = pair[1];
        ::shutdown(input_, SHUT_RD);
    } else if (options.input == StreamTo::File) {
        childInput = ::open(options.inputFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (childInput < 0)
            return failed(options.inputFile.c_str(), errno);
    }
    if (options.output == StreamTo::Pipe) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return failed("pipe", errno);
        output_ = pipe[0];
        childOutput = pipe[1];
    } else if (options.output == StreamTo::File) {
        // O_NOFOLLOW refuses a symbolic link at the output path; mode 0600 applies only when the
        // file is newly created.
        childOutput =
            ::open(options.outputFile.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (childOutput < 0)
            return failed(options.outputFile.c_str(), errno);
    }
    int error = 0;
    // With errorToOutput the same descriptor becomes both standard output and error; -1 makes the
    // spawn use /dev/null.
    const pid_t pid =
        spawn::startChild(path, options.args, options.environment,
                          {childInput, childOutput, options.errorToOutput ? childOutput : -1},
                          options.ownGroup, error);
    closeChildEnds();
    if (pid < 0)
        return failed(path.c_str(), error);
    pid_ = pid;
    // openPidFd answers -1 where the call is missing or fails; wait() then sleeps in steps of at
    // most 20 ms instead of polling.
    pidFd_ = openPidFd(pid);
    return true;
}

Process::Read Process::readSome(std::string& into, int idleMillis, const LetMessagesThrough& let) {
    if (output_ < 0)
        return Read::End;
    const Limit idle(idleMillis);
    char buffer[65536];
    for (;;) {
        pollfd p{output_, POLLIN, 0};
        // Without a hook the poll waits the whole idle time in one step; with one it wakes each
        // step to call the hook.
        const int ready = ::poll(&p, 1, idle.step(static_cast<bool>(let)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Read::Failed;
        if (ready == 0) {
            if (let)
                let();
            if (idle.over())
                return Read::Silent;
            continue;
        }
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Read::Failed;
        // A read of zero means the child closed its end; our descriptor is closed so that later
        // calls answer End at once.
        if (n == 0) {
            closeFd(output_);
            return Read::End;
        }
        into.append(buffer, static_cast<std::size_t>(n));
        return Read::Data;
    }
}

bool Process::writeInput(std::string_view bytes) {
    while (!bytes.empty()) {
        if (input_ < 0)
            return false;
        // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; after a partial send
        // the loop sends the rest.
        const ssize_t n = ::send(input_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void Process::closeInput() {
    closeFd(input_);
}

void Process::closePipes() {
    closeFd(input_);
    closeFd(output_);
}

bool Process::collect(bool block) {
    if (pid_ <= 0)
        return true;
    // Seen ended but not yet reaped: its id, and so its group's, cannot go to another process
    // while the group is ended below.
    siginfo_t info{};
    int r;
    // WNOWAIT looks for an end without reaping, so pid_ stays held by the ended child while its
    // group is killed below; when block is false, WNOHANG makes the call return at once.
    while ((r = ::waitid(P_PID, static_cast<id_t>(pid_), &info,
                         WEXITED | WNOWAIT | (block ? 0 : WNOHANG))) < 0 &&
           errno == EINTR) {
    }
    // With WNOHANG and no change, waitid answers 0 and leaves si_pid at 0 from the zeroed info, so
    // a child that is still running returns false here.
    if (r == 0 && info.si_pid != pid_)
        return false;
    if (ownGroup_)
        ::kill(-pid_, SIGKILL);
    int status = 0;
    rusage usage{};
    pid_t reaped;
    while ((reaped = ::wait4(pid_, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    // Example: exit(3) gives 3; a child ended by SIGKILL gives -1, since WIFEXITED is false.
    exitCode_ = reaped > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    peakKilobytes_ = reaped > 0 ? usage.ru_maxrss : 0;
    closeFd(pidFd_);
    lastPid_ = pid_;
    pid_ = -1;
    return true;
}

bool Process::wait(int timeoutMillis, const LetMessagesThrough& let) {
    const Limit limit(timeoutMillis);
    for (;;) {
        if (collect(false))
            return true;
        if (limit.over())
            return false;
        const int step = limit.step(static_cast<bool>(let));
        if (pidFd_ >= 0) {
            pollfd p{pidFd_, POLLIN, 0};
            ::poll(&p, 1, step);
        } else {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(step < 0 ? 20 : std::min(step, 20)));
        }
        if (let)
            let();
    }
}

void Process::end() {
    closePipes();
    if (pid_ <= 0)
        return;
    // The group kill reaches helpers the child started; the direct kill covers a child without a
    // group of its own.
    if (ownGroup_)
        ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    // The blocking collect reaps the killed child so no zombie remains; its exit code then reads
    // -1.
    collect(true);
}

ProgramRun runProgram(const std::string& path, const ProgramOptions& options, int timeoutMillis,
                      const LetMessagesThrough& let) {
    ProgramRun run;
    Process process;
    if (!process.start(path, options))
        return run;
    run.started = true;
    if (!process.wait(timeoutMillis, let)) {
        run.timedOut = true;
        process.end();
        return run;
    }
    run.exitCode = process.exitCode();
    return run;
}

} // namespace tolvex
