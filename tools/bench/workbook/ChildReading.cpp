/*
 * Runs a reading callback in a forked child, so its time and peak memory belong to that child
 * alone. The child sends its Reading back through a pipe as raw bytes and leaves by _exit, and the
 * parent adds the child's peak that wait4 reports.
 */
#include "ChildReading.h"

#include <chrono>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvex::bench {

Reading readInChild(const std::function<long()>& read) {
    int fds[2];
    if (::pipe(fds) != 0)
        std::exit(1);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        auto start = std::chrono::steady_clock::now();
        long count = read();
        Reading r;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.count = count;
        rusage self{}, children{};
        ::getrusage(RUSAGE_SELF, &self);
        ::getrusage(RUSAGE_CHILDREN, &children);
        r.selfKb = self.ru_maxrss;
        // Covers only processes that read() started and waited for.
        r.childrenKb = children.ru_maxrss;
        (void)!::write(fds[1], &r, sizeof r);
        ::_exit(0);
    }
    ::close(fds[1]);
    Reading r;
    (void)!::read(fds[0], &r, sizeof r);
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    // On Linux ru_maxrss is in KiB.
    r.peakKb = usage.ru_maxrss;
    return r;
}

} // namespace tolvex::bench
