// Opens a written Access file of customers and runs product B's member statement on it
// through DataBase_ConnectMdb, as an upload does, and exports the same table with mdb-export
// in the same run: the tightest plain way to read every row of it with libmdb. Each run is a
// process of its own, timed from start to end. A provider run reports its own peak memory
// and its reader's: a spawned child's peak as the system counts it at reaping includes its
// parent's until the exec.
//   bench_jet [rows ...] [--runs N]          (default: 20000 200000, 5 runs)
#include "common/BenchStats.h"
#include "platform/Process.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace tolvex;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;

const char* kMemberStatement = "SELECT     휴대폰번호 AS Expr2,     "
                               "StrConv(LeftB(StrConv(고객명,128),20),64) AS Expr1 FROM 고객코드 "
                               "WHERE len(휴대폰번호)>=10 AND   문자수신여부= -1 ";

std::string env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Customers as a POS keeps them: mostly mobile numbers, Korean names, points and dates.
std::string customerLayout(long rows) {
    static const char* const family[] = {"김", "이", "박", "최", "정",
                                         "강", "조", "윤", "장", "임"};
    static const char* const given[] = {"민준", "서연", "도윤", "하은", "시우", "지유",
                                        "주원", "예린", "건우", "수아", "현",   "진"};
    std::string json = R"({"version": 4, "tables": [{"name": "고객코드", "columns": [
        {"name": "고객번호", "type": "long"}, {"name": "휴대폰번호", "type": "text", "size": 20},
        {"name": "고객명", "type": "text", "size": 20}, {"name": "문자수신여부", "type": "bool"},
        {"name": "총매출점수", "type": "currency"}, {"name": "총사용점수", "type": "long"},
        {"name": "POS적용일자", "type": "datetime"}, {"name": "최종방문일", "type": "datetime"}],
        "rows": [)";
    unsigned long long seed = 88172645463325252ull;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    char line[512];
    for (long i = 0; i < rows; ++i) {
        unsigned long long r = next();
        char phone[32];
        if (r % 10 == 0)
            std::snprintf(phone, sizeof phone, "010-%04llu-%04llu", r / 7 % 10000, r / 77 % 10000);
        else if (r % 23 == 0)
            std::snprintf(phone, sizeof phone, "%05llu", r / 7 % 100000);
        else
            std::snprintf(phone, sizeof phone, "010%08llu", r / 7 % 100000000);
        std::snprintf(
            line, sizeof line,
            "%s[%ld, \"%s\", \"%s%s\", %s, %llu.%02llu, %llu, "
            "\"20%02llu-%02llu-%02llu 00:00:00\", \"2024-%02llu-%02llu %02llu:%02llu:00\"]",
            i ? ", " : "", i + 1, phone, family[r % 10], given[r / 10 % 12],
            r % 5 ? "true" : "false", r / 3 % 500000, r % 100, r / 11 % 20000, r / 13 % 24,
            r / 17 % 12 + 1, r / 19 % 28 + 1, r / 23 % 12 + 1, r / 29 % 28 + 1, r / 31 % 24,
            r / 37 % 60);
        json += line;
    }
    return json + "]}]}";
}

std::string writeFile(const std::string& dir, long rows) {
    const std::string layout = dir + "/customers-" + std::to_string(rows) + ".json";
    const std::string file = dir + "/customers-" + std::to_string(rows) + ".mdb";
    std::ofstream(layout) << customerLayout(rows);
    const std::string writer =
        env("TOLVEX_SOURCE_DIR", TOLVEX_SOURCE_DIR_DEFAULT) + "/tests/tools/jet_writer.py";
    ProgramOptions options;
    options.args = {writer, layout, file};
    auto run = runProgram("/usr/bin/python3", options, 600000);
    return run.exitCode == 0 ? file : std::string{};
}

struct Run {
    double ms = 0;
    std::string output;
};

Run runProgram(const std::string& program, const std::vector<std::string>& args, bool keep) {
    Run run;
    Process child;
    ProgramOptions options;
    options.args = args;
    options.output = StreamTo::Pipe;
    auto start = Clock::now();
    if (!child.start(program, options)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), child.errorText().c_str());
        std::exit(1);
    }
    std::string chunk;
    for (;;) {
        auto read = child.readSome(chunk, 600000);
        if (read != Process::Read::Data)
            break;
        if (keep)
            run.output += chunk;
        chunk.clear();
    }
    bool ok = child.wait() && child.succeeded();
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "%s failed\n", program.c_str());
        std::exit(1);
    }
    return run;
}

// One measured run of the provider, in this program's child: the rows the statement found
// and the reader's peak memory.
int runOnce(const std::string& file) {
    if (!DataBase_ConnectMdb(file, "", ""))
        return 1;
    long long rows = 0;
    try {
        PosConn->queryEach(kMemberStatement, {}, [&](const Row&) {
            ++rows;
            return true;
        });
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The connection ends its reader, which is then reaped and counted.
    PosConn.reset();
    long peakKb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            peakKb = std::atol(line.c_str() + 6);
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    std::printf("%lld %ld %ld\n", rows, peakKb, children.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0)
        return runOnce(argv[2]);

    std::vector<long> sizes;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            sizes.push_back(std::atol(argv[i]));
    }
    if (sizes.empty())
        sizes = {20000, 200000};
    ::setenv("TOLVEX_HOME", env("TOLVEX_HOME", TOLVEX_PROGRAM_DIR_DEFAULT).c_str(), 1);
    // mdb-export's text must come out as UTF-8 whatever the caller's locale.
    ::setenv("LC_ALL", "C.UTF-8", 1);

    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "tolvex-bench-jet-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    std::printf("%9s %8s %5s %12s %12s %6s %10s %10s %11s\n", "rows", "file MB", "runs",
                "mdb-export", "provider", "ratio", "peak MB", "reader MB", "peak/file");
    for (long rows : sizes) {
        const std::string file = writeFile(dir, rows);
        if (file.empty()) {
            std::fprintf(stderr, "could not write the %ld-row file\n", rows);
            return 1;
        }
        const double fileMb = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
        std::vector<double> exportMs, providerMs, peakMb, readerMb;
        long found = 0;
        for (int r = 0; r < runs; ++r) {
            exportMs.push_back(runProgram("/usr/bin/mdb-export", {file, "고객코드"}, false).ms);
            Run ours = runProgram(self, {"--once", file}, true);
            long peakKb = 0, readerKb = 0;
            std::sscanf(ours.output.c_str(), "%ld %ld %ld", &found, &peakKb, &readerKb);
            providerMs.push_back(ours.ms);
            peakMb.push_back(peakKb / 1024.0);
            readerMb.push_back(readerKb / 1024.0);
        }
        const double peak = std::max(median(peakMb), median(readerMb));
        std::printf(
            "%9ld %8.1f %5d %10.0fms %10.0fms %5.2fx %10.1f %10.1f %10.2fx   (%ld members)\n", rows,
            fileMb, runs, median(exportMs), median(providerMs),
            median(providerMs) / median(exportMs), median(peakMb), median(readerMb), peak / fileMb,
            found);
    }
    fs::remove_all(dir);
    return 0;
}
