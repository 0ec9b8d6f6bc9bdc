#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace tolvex::testing {

// True once every thread of the process is stopped.
inline bool allThreadsStopped(pid_t pid) {
    std::error_code ec;
    bool any = false;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size())
            return false;
        const char state = stat[close + 2];
        if (state != 'T' && state != 'Z' && state != 'X') // a thread that ended does not answer
            return false;
        any = true;
    }
    return any;
}

// After SIGSTOP: a stop signal is taken by one thread, and on a busy machine the others may
// answer a few more requests before it gets to run. False when it did not stop within 5 s.
inline bool waitUntilStopped(pid_t pid) {
    for (int i = 0; i < 5000; ++i) {
        if (allThreadsStopped(pid))
            return true;
        ::usleep(1000);
    }
    return allThreadsStopped(pid);
}

} // namespace tolvex::testing
