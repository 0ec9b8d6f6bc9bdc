// Programs that run on by themselves (the splash, the browser opener, an installer) and the ending
// of programs left running by an earlier run; part of the process module (Process.h).
#include "platform/Process.h"
#include "platform/ProcessSpawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tolvex {

namespace {

// Programs started detached and not reaped yet, with the path each was started from. A child
// stays listed until it is reaped under the lock, so while it is listed its id cannot belong
// to another process: signalling a listed id is safe.
struct Children {
    std::mutex lock;
    std::condition_variable collected;
    std::map<pid_t, std::string> running;
};

Children& children() {
    static Children* shared = new Children; // outlives detached collector threads
    return *shared;
}

// One small thread per started program waits for its end without reaping it, then reaps it
// under the lock.
void collectWhenEnded(pid_t pid) {
    std::thread([pid] {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
        auto& c = children();
        std::lock_guard<std::mutex> guard(c.lock);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        c.running.erase(pid);
        c.collected.notify_all();
    }).detach();
}

// The executable of a process as the kernel names it; a file replaced or removed since the
// process started carries " (deleted)".
std::string executableOf(const std::string& procEntry) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(procEntry + "/exe", ec);
    return ec ? std::string() : exe.string();
}

// The program file's own absolute path: its folder resolved, its name kept as it is, so that
// a link in the place of the program is not followed to the program it names.
std::string ownPath(const std::string& programPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(programPath, ec);
    if (ec)
        return {};
    fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
    if (ec)
        return {};
    return (folder / p.filename()).string();
}

// This user's processes other than this one, by id, each with an open pidfd so that a
// signal sent through it can only reach the process that was looked at.
template <typename Visit> void forEachOwnProcess(Visit visit) {
    namespace fs = std::filesystem;
    const uid_t me = ::getuid();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == ::getpid())
            continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != me)
            continue;
        visit(pid, entry.path().string());
    }
}

bool holdsArgument(const std::string& procEntry, const std::string& argument) {
    std::ifstream in(procEntry + "/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find('\0', start);
        if (end == std::string::npos)
            end = line.size();
        if (line.compare(start, end - start, argument) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool waitUntilCollected(std::unique_lock<std::mutex>& guard, const std::vector<pid_t>& pids,
                        std::chrono::milliseconds limit) {
    auto& c = children();
    return c.collected.wait_for(guard, limit, [&] {
        return std::none_of(pids.begin(), pids.end(),
                            [&](pid_t pid) { return c.running.count(pid) > 0; });
    });
}

} // namespace

namespace {

pid_t startUnwaited(const std::string& path, const ProgramOptions& options,
                    spawn::Lifetime lifetime) {
    // Its output has nobody to read it: only files are kept.
    int output = -1;
    if (options.output == StreamTo::File) {
        output = ::open(options.outputFile.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (output < 0)
            return -1;
    }
    auto& c = children();
    pid_t pid = -1;
    {
        // Listed before its collector can run.
        std::lock_guard<std::mutex> guard(c.lock);
        int error = 0;
        pid = spawn::startChild(path, options.args, options.environment,
                                {-1, output, options.errorToOutput ? output : -1}, options.ownGroup,
                                error, lifetime);
        if (pid > 0)
            c.running[pid] = path;
    }
    if (output >= 0)
        ::close(output);
    if (pid > 0)
        collectWhenEnded(pid);
    return pid;
}

} // namespace

pid_t startDetached(const std::string& path, const ProgramOptions& options) {
    return startUnwaited(path, options, spawn::Lifetime::EndsWithUs);
}

pid_t startOnItsOwn(const std::string& path, const ProgramOptions& options) {
    return startUnwaited(path, options, spawn::Lifetime::OutlivesUs);
}

bool isRunningChild(pid_t pid) {
    auto& c = children();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.running.count(pid) > 0;
}

int endRunningCopies(const std::string& programPath) {
    const std::string own = ownPath(programPath);
    int count = 0;

    auto& c = children();
    std::unique_lock<std::mutex> guard(c.lock);
    std::vector<pid_t> mine;
    for (const auto& [pid, path] : c.running)
        if (path == programPath || (!own.empty() && ownPath(path) == own))
            mine.push_back(pid);
    for (pid_t pid : mine)
        if (::kill(pid, SIGTERM) == 0)
            ++count;

    // Copies started otherwise (by an earlier run, say): by their executable's own path.
    if (!own.empty()) {
        forEachOwnProcess([&](pid_t pid, const std::string& procEntry) {
            if (c.running.count(pid) > 0)
                return;
            const std::string exe = executableOf(procEntry);
            if ((exe == own || exe == own + " (deleted)") && ::kill(pid, SIGTERM) == 0)
                ++count;
        });
    }

    // Our own copies are reaped now, not left as zombies; one that ignores the request is
    // ended for good.
    if (!waitUntilCollected(guard, mine, std::chrono::milliseconds(2000))) {
        for (pid_t pid : mine)
            if (c.running.count(pid) > 0)
                ::kill(pid, SIGKILL);
        waitUntilCollected(guard, mine, std::chrono::milliseconds(2000));
    }
    return count;
}

int endProgramsWithArgument(const std::string& argument) {
    std::vector<int> ended;
    forEachOwnProcess([&](pid_t pid, const std::string& procEntry) {
        const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidFd < 0)
            return;
        // Read after the pidfd was taken: if the id was reused meanwhile, this is the new
        // process's command line, and the pidfd names that same process.
        if (holdsArgument(procEntry, argument) &&
            ::syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0) == 0)
            ended.push_back(pidFd);
        else
            ::close(pidFd);
    });
    // Gone before this answers, so that what they held is free; a pidfd turns readable when
    // its process has ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int pidFd : ended) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{pidFd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
            if (ready >= 0 || errno != EINTR)
                break;
        }
        ::close(pidFd);
    }
    return static_cast<int>(ended.size());
}

} // namespace tolvex
