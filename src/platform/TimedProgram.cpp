/*
 * Runs a program with posix_spawn in its own process group, with this process's environment in
 * which the extra entries replace same-named ones. Input comes from /dev/null; output and errors
 * go to the given file or to /dev/null. It polls every 20 ms until the program ends or the
 * time-out passes, then kills the whole group and reaps the program. The exit code is filled in
 * only for a program that exited by itself within the time.
 */
#include "TimedProgram.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tolvex {

namespace {

// "PATH=/bin" gives "PATH"; an entry without "=" is its own name.
std::string variableName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

} // namespace

TimedProgramResult runTimedProgram(const std::string& path, const std::vector<std::string>& args,
                                   const std::vector<std::string>& extraEnvironment,
                                   int timeoutSeconds, const std::string& outputFile) {
    TimedProgramResult result;

    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // An extra "HOME=/x" drops the inherited HOME entry; all extras are appended after the
        // loop.
        for (const auto& extra : extraEnvironment)
            replaced = replaced || variableName(extra) == variableName(entry);
        if (!replaced)
            environment.push_back(std::move(entry));
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    // The pointers point into environment's strings, which stay unchanged until the spawn.
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStore;
    // The program's path is passed as argv[0].
    argStore.push_back(path);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    const std::string output = outputFile.empty() ? std::string("/dev/null") : outputFile;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Follows the open of standard output, so errors go to the same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // Group 0 makes the child's group id its own id, which kill(-pid) below relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    // SIGPIPE and SIGTERM start at their default action even if this process ignores them.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // A failed spawn returns with started false.
    if (rc != 0)
        return result;
    result.started = true;

    // A time-out of 0 seconds ends the wait at the first check that finds the program running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        // Seen ended but not yet reaped: its id cannot go to another process while the
        // group is ended below.
        siginfo_t info{};
        int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        // With WNOHANG a running program gives 0 and an si_pid of 0, so si_pid tells an end apart
        // from no news.
        if (r == 0 && info.si_pid == pid)
            break;
        // Any other waitid error leaves the loop without a time-out.
        if (r < 0 && errno != EINTR)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // At the time-out the program, and in every case the helpers it left in its group, end.
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal, or killed at the time-out, keeps exitCode as it was.
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace tolvex
