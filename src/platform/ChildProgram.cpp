/*
 * Runs one helper child at a time and talks to it over pipes. start spawns it with fresh standard
 * descriptors, writeInput feeds its input, readSome polls its output, and finish or kill reaps it
 * and records its peak memory. start and the destructor first kill any child still held.
 * closeOutput drops both pipe ends before each reap.
 */
#include "ChildProgram.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolvex {

namespace {

// posix_spawn returns its error number instead of setting errno, so the number is passed in.
std::string systemError(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// The spawn attributes and file actions, released on every way out.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

} // namespace

ChildProgram::~ChildProgram() {
    kill();
}

bool ChildProgram::start(const std::string& program, const std::vector<std::string>& args,
                         bool withInput) {
    kill();
    error_.clear();
    peakKilobytes_ = 0;
    int fds[2];
    int in[2] = {-1, -1};
    // Both pipes are close-on-exec, so the child gets only the ends duplicated onto its standard
    // descriptors, which dup2 leaves open across exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = systemError("pipe", errno);
        return false;
    }
    if (withInput && ::pipe2(in, O_CLOEXEC) != 0) {
        error_ = systemError("pipe", errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    SpawnSetup setup;
    // The child starts with every signal at its default and none blocked, whatever this
    // process (or one of its threads) has set.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (withInput)
        posix_spawn_file_actions_adddup2(&setup.actions, in[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Descriptors opened without close-on-exec (by libraries too) stay here.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

    std::vector<char*> argv;
    // argv[0] is the program path; posix_spawn does no PATH search, so program must name the file
    // itself.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                           environ);
    ::close(fds[1]);
    if (withInput)
        ::close(in[0]);
    if (rc != 0) {
        ::close(fds[0]);
        if (withInput)
            ::close(in[1]);
        error_ = systemError("posix_spawn", rc);
        return false;
    }
    pid_ = pid;
    output_ = fds[0];
    // Stays -1 without withInput, so writeInput then returns false.
    input_ = in[1];
    return true;
}

bool ChildProgram::writeInput(std::string_view bytes) {
    if (input_ < 0)
        return false;
    // A child that is gone must not end this process with SIGPIPE: the signal is held back
    // for this thread and dropped if the write raised it.
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    bool ok = true;
    while (!bytes.empty()) {
        ssize_t n = ::write(input_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (!ok) {
        timespec none{0, 0};
        // A zero timeout only collects a pending SIGPIPE without waiting, so it is not delivered
        // once the old mask is restored.
        while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

ChildProgram::Read ChildProgram::readSome(std::string& into, int idleMillis) {
    if (output_ < 0)
        return Read::End;
    char buffer[65536];
    for (;;) {
        pollfd p{output_, POLLIN, 0};
        // A negative idleMillis waits without limit; after EINTR the full wait starts over.
        int ready = ::poll(&p, 1, idleMillis);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Read::Failed;
        if (ready == 0)
            return Read::Silent;
        // One read per call, so at most 64 KiB is appended each time.
        ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Read::Failed;
        if (n == 0) {
            // End of output also closes the input pipe.
            closeOutput();
            return Read::End;
        }
        into.append(buffer, static_cast<std::size_t>(n));
        return Read::Data;
    }
}

void ChildProgram::closeOutput() {
    if (output_ >= 0)
        ::close(output_);
    output_ = -1;
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

void ChildProgram::kill() {
    closeOutput();
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    finish();
}

bool ChildProgram::finish() {
    // Closing the read end first means a child still writing gets EPIPE or SIGPIPE instead of
    // blocking on a full pipe while this waits.
    closeOutput();
    if (pid_ <= 0)
        return false;
    int status = 0;
    rusage usage{};
    pid_t r;
    while ((r = ::wait4(pid_, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // On Linux ru_maxrss is in kilobytes; a failed wait leaves 0.
    peakKilobytes_ = r > 0 ? usage.ru_maxrss : 0;
    // A child ended by a signal, as after kill, counts as a failure.
    return r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace tolvex
