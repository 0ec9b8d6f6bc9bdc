/*
 * Test helpers built on POSIX calls and the Linux /proc tree: a local time_t from wall-clock
 * fields, a count of processes running a given program file, a process's state letter and parent
 * read from its stat file, and running a body in a forked child under a time limit with an
 * optional drop to the nobody user. processStat is the base that childProcesses, processState and
 * processRunning build on.
 */
#include "TestHelpers.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvex::testing {

std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // tm_isdst -1 lets mktime decide whether summer time applies; out-of-range fields are
    // normalised, so month 13 rolls into January of the next year.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

int runningCopies(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The path is resolved so it can be compared with /proc/<pid>/exe, which the kernel reports as
    // a resolved path.
    const fs::path target = fs::weakly_canonical(path, ec);
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::error_code linkError;
        // Processes whose exe link cannot be read, such as another user's or one that ended during
        // the scan, are skipped.
        const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        if (!linkError && exe == target)
            ++count;
    }
    return count;
}

std::optional<ProcessStat> processStat(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // pid (comm) state ppid ...: the command may hold blanks and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    ProcessStat found{.pid = pid};
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &found.state, &found.parent) != 2)
        return std::nullopt;
    return found;
}

std::vector<ProcessStat> childProcesses() {
    std::vector<ProcessStat> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries are process ids; entries such as "self" are skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto stat = processStat(std::stoi(name));
        if (stat && stat->parent == ::getpid())
            found.push_back(*stat);
    }
    return found;
}

char processState(int pid) {
    const auto stat = processStat(pid);
    return stat ? stat->state : 0;
}

bool processRunning(int pid) {
    char state = processState(pid);
    // 0 means no stat file; 'Z' (zombie) and 'X' (dead) count as not running.
    return state != 0 && state != 'Z' && state != 'X';
}

unsigned nobodyUid() {
    const passwd* nobody = ::getpwnam("nobody");
    // 65534 is the fallback when there is no "nobody" entry.
    return nobody ? nobody->pw_uid : 65534;
}

int runInChild(const std::function<int()>& body, int seconds, bool asNobody) {
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::alarm(static_cast<unsigned>(seconds));
        // An unprivileged test run already is what the child needs.
        if (asNobody && ::getuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            // Groups and gid must be changed before setuid, since a process that is no longer root
            // cannot change them; the final getuid check catches a drop that did not take.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(nobodyUid()) != 0 ||
                ::getuid() == 0)
                ::_exit(125);
        }
        int code = 1;
        try {
            // An escaping exception counts as failure, exit code 1.
            code = body();
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? 124 : 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string testBinaryDir() {
    const char* binary = std::getenv("TOLVEX_BINARY_DIR");
    // An empty TOLVEX_BINARY_DIR counts as unset and falls back to the build-time default.
    return binary && *binary ? binary : TOLVEX_BINARY_DIR_DEFAULT;
}

} // namespace tolvex::testing
