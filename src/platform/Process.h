#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tolvex {

bool fileExists(const std::string& path);

// Starts a program by its path, without a shell; the arguments are passed one by one, and
// `extraEnvironment` ("NAME=value") is added to this program's environment. The program
// inherits no open descriptor of ours except standard input, output and error. It is not
// waited for, but its exit is collected as soon as it ends, so that none stays a zombie.
// Answers the process id, or -1 when the program could not be started.
pid_t spawnProgram(const std::string& path, const std::vector<std::string>& args = {},
                   const std::vector<std::string>& extraEnvironment = {});

// spawnProgram for callers that need no id. `hidden` asks for no window (the program
// decides; kept for callers that say so). True when the program was started.
bool startProgram(const std::string& path, const std::vector<std::string>& args = {},
                  bool hidden = false);

// Ends the copies of the program file at `programPath`: those this program started from that
// path, and every other copy of this user whose own executable is that very file (also when
// the file was replaced after it started) — never other programs that a symbolic link at the
// path points to. Copies this program started are collected before this returns. Answers the
// number of processes ended.
int endRunningCopies(const std::string& programPath);

// True while a program started by spawnProgram runs (it has not been collected).
bool isRunningChild(pid_t pid);

// The environment entry that tells a started program which process started it; pass it in
// `extraEnvironment` to a program that calls endWithParent.
std::string parentProcessEntry();

// For a started program: end when the program that started it ends, also when it already
// has. The request follows the starting thread, which is the starting program's main thread.
void endWithParent();

} // namespace tolvex
