#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::testing {

// The local time of a wall-clock moment, for the clock seam.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second = 0);

// The build folder the tests belong to, where a test keeps what lasts between its cases.
std::string testBinaryDir();

// Running processes whose program file is `path`.
int runningCopies(const std::string& path);

// What /proc/<pid>/stat says of a process: its state letter ('R', 'S', 'Z', ...) and parent.
struct ProcessStat {
    int pid = 0;
    char state = 0;
    int parent = 0;
};
std::optional<ProcessStat> processStat(int pid);

// The processes whose parent is this one, zombies included.
std::vector<ProcessStat> childProcesses();

// A process's state letter; 0 when there is no such process.
char processState(int pid);

// True while the process runs: it exists and has not ended as a zombie.
bool processRunning(int pid);

// Runs `body` in a forked child and answers its exit code: 0 when the body answered 0, 124
// when it did not finish within `seconds` (a hang), 125 when the child could not drop to the
// unprivileged user. With `asNobody` a root run's child becomes "nobody", for whom a file of
// mode 000 really cannot be read (root reads anything).
int runInChild(const std::function<int()>& body, int seconds = 10, bool asNobody = false);

// The user id of "nobody".
unsigned nobodyUid();

} // namespace tolvex::testing
