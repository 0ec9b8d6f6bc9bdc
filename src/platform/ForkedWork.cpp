/*
 * Forks a child that runs the work under an address-space limit and writes its answer into a pipe.
 * The parent reads the pipe until end of file or the deadline, kills the child on time-out, then
 * reaps it. The answer counts only when the child exited with status 0, so a throw (2), a failed
 * write (3), a signal or the kill all give nullopt.
 */
#include "platform/ForkedWork.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvex {

std::optional<std::string> runForked(const std::function<std::string()>& work, int timeoutSeconds,
                                     std::size_t memoryLimitBytes) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        struct rlimit limit {
            memoryLimitBytes, memoryLimitBytes
        };
        ::setrlimit(RLIMIT_AS, &limit);
        // Stays 0 only when work returned and every byte of its answer reached the pipe.
        int code = 0;
        try {
            std::string answer = work();
            for (std::size_t at = 0; at < answer.size();) {
                ssize_t n = ::write(fds[1], answer.data() + at, answer.size() - at);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    code = 3;
                    break;
                }
                at += static_cast<std::size_t>(n);
            }
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    std::string answer;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buffer[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        struct pollfd p {
            fds[0], POLLIN, 0
        };
        // Waits at most a second at a time so the deadline is checked again; a timed-out or
        // interrupted poll loops back.
        int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means every write end is closed; the parent closed its own above, so this marks the
        // child closing or exiting.
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    // The child is reaped in every case, retrying when a signal interrupts waitpid.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

} // namespace tolvex
