#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tolvex {

// A helper program of ours that does one piece of work for this process and answers on its
// standard output. It is started with posix_spawn, without a shell; its standard input is
// /dev/null or a pipe from this process, its standard error /dev/null, and it inherits no
// other descriptor of this process. A child still running when the object ends is killed
// and reaped.
class ChildProgram {
public:
    ChildProgram() = default;
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // False when the program could not be started; errorText() then says why.
    // withInput: the child's standard input is a pipe that writeInput fills.
    bool start(const std::string& program, const std::vector<std::string>& args,
               bool withInput = false);

    // Writes all of bytes to the child's input; false when the child is gone.
    bool writeInput(std::string_view bytes);

    enum class Read {
        Data,   // bytes were appended
        End,    // the child closed its output
        Silent, // nothing came for the time given
        Failed, // reading failed
    };
    // Appends what the child wrote next, waiting at most idleMillis for it.
    Read readSome(std::string& into, int idleMillis);

    // Ends the child at once and reaps it.
    void kill();
    // Waits for the child to end; true when it exited with status 0.
    bool finish();

    pid_t pid() const { return pid_; }
    const std::string& errorText() const { return error_; }
    // The most memory the child held (resident, KiB), known once it was reaped.
    long peakKilobytes() const { return peakKilobytes_; }

private:
    void closeOutput();

    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
    std::string error_;
    long peakKilobytes_ = 0;
};

} // namespace tolvex
