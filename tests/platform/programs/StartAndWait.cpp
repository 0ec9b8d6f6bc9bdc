// A program of ours between the tests and a grandchild: starts PROGRAM [ARGS...] through the
// process module, writes the child's id on its output and waits until it is killed. A first
// argument --detached or --on-its-own starts the child that way instead of waiting for it.
#include "platform/Process.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    int first = 1;
    const std::string way = argc > 1 ? argv[1] : "";
    if (way == "--detached" || way == "--on-its-own")
        ++first;
    if (argc <= first)
        return 2;
    tolvex::ProgramOptions options;
    for (int i = first + 1; i < argc; ++i)
        options.args.emplace_back(argv[i]);
    tolvex::Process child;
    pid_t pid = -1;
    if (way == "--detached")
        pid = tolvex::startDetached(argv[first], options);
    else if (way == "--on-its-own")
        pid = tolvex::startOnItsOwn(argv[first], options);
    else if (child.start(argv[first], options))
        pid = child.pid();
    if (pid <= 0)
        return 1;
    std::printf("%d\n", static_cast<int>(pid));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
