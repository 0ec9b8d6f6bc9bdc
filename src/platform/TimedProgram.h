#pragma once

#include <string>
#include <vector>

namespace tolvex {

struct TimedProgramResult {
    bool started = false;  // the program file could be started
    bool timedOut = false; // it was still running at the time-out and has been ended
    int exitCode = -1;     // its exit status when it ended by itself; -1 after a signal
};

// Runs a program by its path to its end, without a shell: the arguments are passed one by
// one, `extraEnvironment` ("NAME=value") is added to this process's environment, standard
// input reads nothing and its output goes to `outputFile` (discarded when empty). The
// program runs in a process group of its own, which is ended at the time-out and once the
// program has ended, so that no helper it started outlives it.
TimedProgramResult runTimedProgram(const std::string& path, const std::vector<std::string>& args,
                                   const std::vector<std::string>& extraEnvironment,
                                   int timeoutSeconds, const std::string& outputFile = {});

} // namespace tolvex
