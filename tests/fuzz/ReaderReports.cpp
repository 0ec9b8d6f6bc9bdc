#include "ReaderReports.h"

#include "FuzzScratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string& reportFolder() {
    static std::string folder;
    return folder;
}

long& libraryFaults() {
    static long count = 0;
    return count;
}

// Frames of the sanitizer runtime, the C and C++ runtimes: they show where a fault was seen,
// not whose code caused it.
bool runtimeFrame(const std::string& frame) {
    for (const char* name : {"libclang_rt", "compiler-rt", "/sanitizer_common/", "libc.so",
                             "libstdc++.so", "libgcc_s.so", "libm.so", "ld-linux", "__asan",
                             "__ubsan", "__sanitizer", "__interceptor_"})
        if (frame.find(name) != std::string::npos)
            return true;
    return false;
}

void countAtExit() {
    std::fprintf(stderr, "reader faults inside libraries (counted as unreadable files): %ld\n",
                 libraryFaults());
}

} // namespace

const char* readerFaultOwner(const std::string& report) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // UBSan checks our code only: the libraries are not instrumented.
        if (line.find("runtime error:") != std::string::npos)
            return "ours";
        auto hash = line.find_first_not_of(' ');
        if (hash == std::string::npos || line[hash] != '#' || line.find(" 0x") == std::string::npos)
            continue;
        if (runtimeFrame(line))
            continue;
        return line.find(".so") != std::string::npos ? "library" : "ours";
    }
    // A report without a frame: nothing shows it was a library's fault.
    return "ours";
}

void watchReaderReports() {
    const std::string folder = fuzzScratchFolder() + "/reader-reports";
    std::error_code ec;
    if (!fs::create_directory(folder, ec))
        std::abort();
    reportFolder() = folder;
    const std::string log = "log_path=" + folder + "/reader";
    // Read at a reader's start: this process keeps the options it started with. A reader's
    // abort is reported too; an allocation it cannot have fails as under its memory limit.
    ::setenv("ASAN_OPTIONS",
             (log + ":handle_abort=1:allocator_may_return_null=1:detect_leaks=0").c_str(), 1);
    ::setenv("UBSAN_OPTIONS", (log + ":print_stacktrace=1:halt_on_error=1").c_str(), 1);
    std::atexit(countAtExit);
}

void checkReaderReports() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(reportFolder(), ec)) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        fs::remove(entry.path(), ec);
        if (std::string(readerFaultOwner(text.str())) == "library") {
            ++libraryFaults();
            continue;
        }
        std::fprintf(stderr, "A reader program failed in our code:\n%s\n", text.str().c_str());
        std::abort();
    }
}
