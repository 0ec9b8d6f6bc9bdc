// A program of ours between the tests and a grandchild: starts PROGRAM [ARGS...] through the
// process module, writes the child's id on its output and waits until it is killed.
#include "platform/Process.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    tolvex::ProgramOptions options;
    for (int i = 2; i < argc; ++i)
        options.args.emplace_back(argv[i]);
    tolvex::Process child;
    if (!child.start(argv[1], options))
        return 1;
    std::printf("%d\n", static_cast<int>(child.pid()));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
