// Start-up to the sign-in window painted, against the plainest Qt Widgets dialog with the same
// kinds of widgets (bench_startup_anchor), both on the offscreen platform, interleaved, one
// warm-up pair first. The program starts from a program folder of its own that points at the
// SOAP service double, with no stored account, so its first window is the sign-in window.
// "Painted" is Qt's own report of the first flush of a top-level window to its backing store
// (logging category qt.widgets.painting), read on the child's standard error, the same for
// both; the time runs from just before the start to that line. Shared objects are counted
// in the child's memory map at that moment (plugins included).
//   bench_startup [runs] [program]     (default 15 runs, the build's program)
#include "SoapServiceDouble.h"
#include "common/BenchStats.h"
#include "platform/Process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace tolvex;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;
using bench::minimum;

const char* kPainted = "qt.widgets.painting: Flushing QRegion(";

struct Side {
    const char* name;
    std::string path;
    std::string window; // what the first flushed window must be
    std::vector<double> ms;
    std::size_t objects = 0;
};

// The shared objects a running process has mapped.
std::size_t mappedObjects(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> objects;
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            objects.insert(line.substr(slash));
    }
    return objects.size();
}

// One start, timed to the first flush; the child is ended right after.
double runOnce(Side& side, const std::vector<std::string>& environment) {
    Process child;
    ProgramOptions options;
    options.environment = environment;
    options.output = StreamTo::Pipe;
    options.errorToOutput = true;
    const auto start = Clock::now();
    if (!child.start(side.path, options)) {
        std::fprintf(stderr, "%s: %s\n", side.path.c_str(), child.errorText().c_str());
        std::exit(1);
    }
    std::string output;
    std::size_t at = std::string::npos;
    while ((at = output.find(kPainted)) == std::string::npos)
        if (child.readSome(output, 20000) != Process::Read::Data) {
            std::fprintf(stderr, "%s painted nothing:\n%s\n", side.name, output.c_str());
            std::exit(1);
        }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    side.objects = std::max(side.objects, mappedObjects(child.pid()));
    const std::string line = output.substr(at, output.find('\n', at) - at);
    if (line.find(side.window) == std::string::npos) {
        std::fprintf(stderr, "%s painted another window first: %s\n", side.name, line.c_str());
        std::exit(1);
    }
    child.end();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 15;
    namespace fs = std::filesystem;
    std::string base = (fs::temp_directory_path() / "tolvex-bench-startup-XXXXXX").string();
    if (!::mkdtemp(base.data()))
        return 1;
    const std::string home = base + "/program", config = base + "/config", runtime = base + "/run";
    for (const std::string& dir : {home, config, runtime})
        fs::create_directories(dir);
    ::chmod(runtime.c_str(), 0700);

    testing::SoapServiceDouble service;
    std::ofstream(home + "/TolvexSite.ini")
        << "[SERVICE]\r\nSOAP_HOST=" << service.hostSetting() << "\r\n";
    const std::vector<std::string> environment = {
        "QT_QPA_PLATFORM=offscreen", "QT_LOGGING_RULES=qt.widgets.painting.info=true",
        "TOLVEX_HOME=" + home, "TOLVEX_CONFIG_DIR=" + config, "XDG_RUNTIME_DIR=" + runtime};

    Side anchor{"anchor", TOLVEX_ANCHOR, "QDialog(", {}};
    Side program{"program", argc > 2 ? argv[2] : TOLVEX_PROGRAM, "name=\"frmLogin\"", {}};
    runOnce(anchor, environment);
    runOnce(program, environment);
    for (int r = 0; r < runs; ++r) {
        // Interleaved, each side first in every other round.
        Side& first = r % 2 ? program : anchor;
        Side& second = r % 2 ? anchor : program;
        first.ms.push_back(runOnce(first, environment));
        second.ms.push_back(runOnce(second, environment));
    }
    fs::remove_all(base);

    std::printf("start to first paint, offscreen, %d interleaved runs each: median (minimum)\n",
                runs);
    std::printf("%-8s %10s %10s %16s\n", "", "median ms", "min ms", "shared objects");
    for (const Side* side : {&anchor, &program})
        std::printf("%-8s %10.1f %10.1f %16zu\n", side->name, median(side->ms), minimum(side->ms),
                    side->objects);
    std::printf("ratio    %9.2fx %9.2fx\n", median(program.ms) / median(anchor.ms),
                minimum(program.ms) / minimum(anchor.ms));
    std::printf("goal: the sign-in window within 1.25x the anchor dialog\n");
    return 0;
}
