#pragma once

// The one way this program starts other programs. Every program started here, waited for or
// detached, follows one policy:
//  - it is started by its path without a shell, its arguments passed one by one, with
//    `environment` ("NAME=value") added to ours (an entry replaces an inherited one of the
//    same name);
//  - it inherits no descriptor of ours: standard input and output are each /dev/null, a pipe
//    or a file, standard error is /dev/null or joins the output; every other descriptor is
//    closed in the child, also those opened without close-on-exec;
//  - it starts with every signal at its default disposition and none blocked;
//  - it is killed (SIGKILL) when the thread that started it ends, which for a start from the
//    main thread is when this program ends, also by kill -9 (the kernel's parent-death
//    signal follows the starting thread: start a child from a thread that lives as long as
//    the child may); only a program started on its own (startOnItsOwn) outlives us;
//  - it is reaped: a Process reaps its child when it waits, ends or is destroyed, a detached
//    program is reaped in the background as soon as it ends.
// A waiting call takes an optional hook that lets window messages through (DoEvents); with
// one it polls in short steps and calls the hook between them, so the window repaints.

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tolvex {

bool fileExists(const std::string& path);

// Lets pending window messages through while a call waits; DoEvents is one.
using LetMessagesThrough = std::function<void()>;

enum class StreamTo {
    Null, // /dev/null
    Pipe, // input: Process::writeInput; output: Process::readSome
    File, // input: read from inputFile; output: outputFile, created or emptied (mode 0600)
};

struct ProgramOptions {
    std::vector<std::string> args;
    std::vector<std::string> environment; // added "NAME=value" entries
    StreamTo input = StreamTo::Null;
    StreamTo output = StreamTo::Null;
    bool errorToOutput = false; // standard error joins the output; else it is /dev/null
    std::string inputFile;
    std::string outputFile;
    // A process group of its own, ended as a whole: at a time-out, by end(), and once the
    // program itself has ended, so that no helper it started outlives it.
    bool ownGroup = false;
};

// One started program, waited for by its owner. A child still running when the object ends
// is killed and reaped.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // False when the program could not be started (a missing file, say); errorText() says why.
    bool start(const std::string& path, const ProgramOptions& options = {});

    enum class Read {
        Data,   // bytes were appended
        End,    // the child closed its output
        Silent, // nothing came for the time given
        Failed, // reading failed, or there is no output pipe
    };
    // Appends what the child wrote next on its output pipe, waiting at most idleMillis for it.
    Read readSome(std::string& into, int idleMillis, const LetMessagesThrough& let = {});

    // Writes to the child's input pipe; false when the child no longer reads it.
    bool writeInput(std::string_view bytes);
    void closeInput();

    // Waits for the child's end, at most timeoutMillis (negative: without bound). True when it
    // ended (and was reaped); false when it still runs at the time-out.
    bool wait(int timeoutMillis = -1, const LetMessagesThrough& let = {});
    // Ends the child (its group, when it has one) at once and reaps it.
    void end();

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_ > 0 ? pid_ : lastPid_; }
    // Known once the child was reaped: its exit status, -1 when a signal ended it.
    int exitCode() const { return exitCode_; }
    bool succeeded() const { return exitCode_ == 0; }
    // The most memory the child held (resident, KiB), known once it was reaped.
    long peakKilobytes() const { return peakKilobytes_; }
    const std::string& errorText() const { return error_; }

private:
    bool collect(bool block);
    void closePipes();

    pid_t pid_ = -1;
    pid_t lastPid_ = -1;
    int pidFd_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool ownGroup_ = false;
    int exitCode_ = -1;
    long peakKilobytes_ = 0;
    std::string error_;
};

struct ProgramRun {
    bool started = false;  // the program file could be started
    bool timedOut = false; // it was still running at the time-out and has been ended
    int exitCode = -1;     // its exit status when it ended by itself; -1 after a signal
};

// Runs a program to its end, at most timeoutMillis (then it is ended, with its group).
ProgramRun runProgram(const std::string& path, const ProgramOptions& options, int timeoutMillis,
                      const LetMessagesThrough& let = {});

// Starts a program that runs on by itself while we run (the splash); it is reaped in the
// background when it ends. Answers its process id, or -1 when it could not be started.
pid_t startDetached(const std::string& path, const ProgramOptions& options = {});

// As startDetached, for a program that must outlive this one (the browser opener, an
// installer started just before the program ends): it runs in a session of its own and is
// not ended with us; once we are gone the system reaps it.
pid_t startOnItsOwn(const std::string& path, const ProgramOptions& options = {});

// True while a program started by startDetached runs (it has not been reaped).
bool isRunningChild(pid_t pid);

// Ends the copies of the program file at `programPath`: those this program started detached
// from that path, and every other copy of this user whose own executable is that very file
// (also when the file was replaced after it started) — never other programs that a symbolic
// link at the path points to. Copies this program started are reaped before this returns.
// Answers the number of processes ended.
int endRunningCopies(const std::string& programPath);

// Ends (SIGKILL) this user's processes other than this one whose command line holds
// `argument` as one whole argument, and waits a moment until they are gone: for programs an
// earlier run left behind, known by an argument only they carry. Answers how many.
int endProgramsWithArgument(const std::string& argument);

} // namespace tolvex
