#pragma once

// Inside the process module (Process.h): the start of a child under the module's policy.

#include <string>
#include <sys/types.h>
#include <vector>

namespace tolvex::spawn {

// This process's environment with `added` ("NAME=value") put in, each replacing an inherited
// entry of the same name.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& added);

struct Descriptors {
    int input = -1; // each becomes the child's standard stream; -1: /dev/null
    int output = -1;
    int error = -1;
};

// How long a child lives.
enum class Lifetime {
    EndsWithUs, // killed by the parent-death signal
    OutlivesUs, // a session of its own and no parent-death signal
};

// Starts `path` as a child; all of it is prepared before the fork, and the child runs only
// async-signal-safe calls until it execs. Answers the child's id, or -1 with `error` set to
// the errno of the failed step.
pid_t startChild(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& addedEnvironment, const Descriptors& descriptors,
                 bool ownGroup, int& error, Lifetime lifetime = Lifetime::EndsWithUs);

} // namespace tolvex::spawn
