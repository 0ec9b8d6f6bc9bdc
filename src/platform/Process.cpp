#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <spawn.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tolvex {
namespace {

constexpr const char* kParentVariable = "TOLVEX_PARENT_PID";

// Programs this process started and has not collected yet, with the path each was started
// from. A child stays listed until its exit status is collected under the lock, so while it
// is listed its id cannot belong to another process: signalling a listed id is safe.
struct Children {
    std::mutex lock;
    std::condition_variable collected;
    std::map<pid_t, std::string> running;
};

Children& children() {
    static Children* shared = new Children; // outlives detached collector threads
    return *shared;
}

// One small thread per started program waits for its end without collecting it, then
// collects it under the lock.
void collectWhenEnded(pid_t pid) {
    std::thread([pid] {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
        auto& c = children();
        std::lock_guard<std::mutex> guard(c.lock);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        c.running.erase(pid);
        c.collected.notify_all();
    }).detach();
}

// The executable of a process as the kernel names it; a file replaced or removed since
// the process started carries " (deleted)".
std::string executableOf(const std::string& procEntry) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(procEntry + "/exe", ec);
    return ec ? std::string() : exe.string();
}

// The program file's own absolute path: its folder resolved, its name kept as it is, so that
// a link in the folder's place of the program is not followed to the program it names.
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

bool waitUntilCollected(std::unique_lock<std::mutex>& guard, const std::vector<pid_t>& pids,
                        std::chrono::milliseconds limit) {
    auto& c = children();
    return c.collected.wait_for(guard, limit, [&] {
        return std::none_of(pids.begin(), pids.end(),
                            [&](pid_t pid) { return c.running.count(pid) > 0; });
    });
}

} // namespace

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

pid_t spawnProgram(const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnvironment) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // An added entry replaces one of the same name.
    auto overridden = [&](const char* entry) {
        std::string_view e(entry);
        return std::any_of(
            extraEnvironment.begin(), extraEnvironment.end(), [&](const std::string& added) {
                auto eq = added.find('=');
                return eq != std::string::npos && e.size() > eq &&
                       e.substr(0, eq + 1) == std::string_view(added).substr(0, eq + 1);
            });
    };
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
        if (!overridden(*e))
            envp.push_back(*e);
    for (const auto& e : extraEnvironment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Descriptors opened by libraries without close-on-exec (a database connection's socket)
    // must not reach the started program.
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    auto& c = children();
    pid_t pid = -1;
    {
        // Listed before its collector can run.
        std::lock_guard<std::mutex> guard(c.lock);
        if (::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        else
            c.running[pid] = path;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    if (pid > 0)
        collectWhenEnded(pid);
    return pid;
}

bool startProgram(const std::string& path, const std::vector<std::string>& args, bool /*hidden*/) {
    return spawnProgram(path, args) > 0;
}

bool isRunningChild(pid_t pid) {
    auto& c = children();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.running.count(pid) > 0;
}

int endRunningCopies(const std::string& programPath) {
    namespace fs = std::filesystem;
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
        const uid_t me = ::getuid();
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const pid_t pid = static_cast<pid_t>(std::stol(name));
            if (pid == ::getpid() || c.running.count(pid) > 0)
                continue;
            struct stat st {};
            if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != me)
                continue;
            const std::string exe = executableOf(entry.path().string());
            if (exe != own && exe != own + " (deleted)")
                continue;
            if (::kill(pid, SIGTERM) == 0)
                ++count;
        }
    }

    // Our own copies are collected now, not left as zombies; one that ignores the request is
    // ended for good.
    if (!waitUntilCollected(guard, mine, std::chrono::milliseconds(2000))) {
        for (pid_t pid : mine)
            if (c.running.count(pid) > 0)
                ::kill(pid, SIGKILL);
        waitUntilCollected(guard, mine, std::chrono::milliseconds(2000));
    }
    return count;
}

std::string parentProcessEntry() {
    return std::string(kParentVariable) + "=" + std::to_string(::getpid());
}

void endWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the request above was made.
    const char* parent = std::getenv(kParentVariable);
    if (parent && std::to_string(::getppid()) != parent)
        std::_Exit(0);
}

} // namespace tolvex
