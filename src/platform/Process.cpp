#include "Process.h"

#include <csignal>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolvex {
namespace {

std::vector<pid_t>& children() {
    static std::vector<pid_t> pids;
    return pids;
}

// Started programs are not waited for; their exit status is collected here so that none
// stays a zombie.
void reapFinishedChildren() {
    auto& pids = children();
    for (auto it = pids.begin(); it != pids.end();) {
        int status = 0;
        pid_t r = ::waitpid(*it, &status, WNOHANG);
        if (r == *it || (r < 0 && errno == ECHILD))
            it = pids.erase(it);
        else
            ++it;
    }
}

} // namespace

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool startProgram(const std::string& path, const std::vector<std::string>& args, bool /*hidden*/) {
    reapFinishedChildren();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    children().push_back(pid);
    return true;
}

int endRunningCopies(const std::string& programPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = fs::weakly_canonical(programPath, ec);
    if (ec)
        return 0;
    const uid_t me = ::getuid();
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != me)
            continue;
        std::error_code linkError;
        fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        if (linkError || exe != target)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == ::getpid())
            continue;
        if (::kill(pid, SIGTERM) == 0)
            ++count;
    }
    reapFinishedChildren();
    return count;
}

} // namespace tolvex
