// The member workbook read as the fill reads it (open, first table, the fill's query to the
// last row) against LibreOffice headless converting the same file to CSV, in the same run:
// medians of a few runs each, and the reading process's peak memory against the file's size.
//   bench_workbook [members=100000] [runs=3]
// The .xls file holds at most 65,535 member rows: an Excel 97-2003 sheet has 65,536 rows.
#include "LibreOfficeResave.h"
#include "Process.h"
#include "modExcel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace fs = std::filesystem;
using namespace tolvex;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kSoffice = "/usr/lib/libreoffice/program/soffice";

struct Member {
    std::string name, mobile;
};

Member member(long i) {
    static const char* family[] = {"김", "이", "박", "최", "정", "강", "조", "윤"};
    static const char* given[] = {"민준", "서연", "도윤", "하은", "지호", "수아", "예준", "지우"};
    char mobile[32];
    std::snprintf(mobile, sizeof mobile, "010%08ld", 10000000 + i % 90000000);
    return {std::string(family[i % 8]) + given[(i / 8) % 8], mobile};
}

const char* kHeader[] = {"번호", "회원코드", "성명", "성별",
                         "생일", "전화번호", "주소", "휴대전화"};

void writeXlsx(const std::string& path, long members) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(book, "회원목록");
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), kHeader[c], nullptr);
    for (long i = 1; i <= members; ++i) {
        Member m = member(i);
        auto r = static_cast<lxw_row_t>(i);
        worksheet_write_number(ws, r, 0, static_cast<double>(i), nullptr);
        worksheet_write_string(ws, r, 1, std::to_string(100000 + i).c_str(), nullptr);
        worksheet_write_string(ws, r, 2, m.name.c_str(), nullptr);
        worksheet_write_string(ws, r, 3, i % 2 ? "남" : "여", nullptr);
        worksheet_write_string(ws, r, 5, "02-123-4567", nullptr);
        worksheet_write_string(ws, r, 6, "서울시 중구", nullptr);
        worksheet_write_string(ws, r, 7, m.mobile.c_str(), nullptr);
    }
    workbook_close(book);
}

void writeXls(const std::string& path, long members) {
    // xlwt, the writer the tests use; Python writes the rows.
    std::string script =
        "import sys, xlwt\n"
        "n = int(sys.argv[2])\n"
        "fam = ['김','이','박','최','정','강','조','윤']\n"
        "giv = ['민준','서연','도윤','하은','지호','수아','예준','지우']\n"
        "b = xlwt.Workbook(encoding='utf-8'); ws = b.add_sheet('회원목록')\n"
        "for c, h in "
        "enumerate(['번호','회원코드','성명','성별','생일','전화번호','주소','휴대전화']):\n"
        "    ws.write(0, c, h)\n"
        "for i in range(1, n + 1):\n"
        "    ws.write(i, 0, i); ws.write(i, 1, str(100000 + i))\n"
        "    ws.write(i, 2, fam[i % 8] + giv[(i // 8) % 8]); ws.write(i, 3, '남' if i % 2 else "
        "'여')\n"
        "    ws.write(i, 5, '02-123-4567'); ws.write(i, 6, '서울시 중구')\n"
        "    ws.write(i, 7, '010%08d' % (10000000 + i % 90000000))\n"
        "b.save(sys.argv[1])\n";
    fs::path py = fs::path(path).parent_path() / "write_xls.py";
    FILE* f = std::fopen(py.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    ProgramOptions options;
    options.args = {py.string(), path, std::to_string(members)};
    runProgram("/usr/bin/python3", options, 600000);
}

// Our reading, in a child process of its own so that its peak memory is its own.
struct Reading {
    double seconds = 0;
    long rows = 0;
    long peakKb = 0;
};

Reading readInChild(const std::string& path, bool xlsx) {
    int fds[2];
    if (::pipe(fds) != 0)
        std::exit(1);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        auto start = Clock::now();
        bool ok = xlsx ? ExcelFile_ConnectXlsx(path) : ExcelFile_ConnectXls(path);
        long rows = -1;
        if (ok) {
            std::string table = ExcelFile_FirstTable(ExcelConn.get());
            std::string sql = "SELECT * From [" + table + "] WHERE LEN([휴대전화]) > 8";
            rows = 0;
            ExcelConn->queryEach(sql, {}, [&](const Row& row) {
                rows += row.size() == 8 ? 1 : 0;
                return true;
            });
            ExcelConn.reset();
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        Reading r{seconds, rows, 0};
        (void)!::write(fds[1], &r, sizeof r);
        ::_exit(0);
    }
    ::close(fds[1]);
    Reading r;
    (void)!::read(fds[0], &r, sizeof r);
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    r.peakKb = usage.ru_maxrss;
    return r;
}

double libreOfficeToCsv(const std::string& path, const fs::path& profile, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    auto start = Clock::now();
    ProgramOptions options;
    options.args = {"-env:UserInstallation=" + workbook::fileUrl(profile.string()),
                    "--headless",
                    "--invisible",
                    "--nologo",
                    "--norestore",
                    "--nolockcheck",
                    "--convert-to",
                    "csv",
                    "--outdir",
                    out.string(),
                    path};
    options.ownGroup = true;
    auto run = runProgram(kSoffice, options, 900000);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    bool made = false;
    for (const auto& e : fs::directory_iterator(out))
        made = made || e.path().extension() == ".csv";
    if (!run.started || run.timedOut || !made)
        std::fprintf(stderr, "LibreOffice did not convert %s\n", path.c_str());
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    long members = argc > 1 ? std::atol(argv[1]) : 100000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    fs::path dir = fs::temp_directory_path() / ("bench_workbook_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path profile = dir / "lo-profile";

    struct Case {
        const char* label;
        std::string path;
        bool xlsx;
        long rows;
    };
    std::vector<Case> cases = {
        {"xlsx (libxlsxwriter)", (dir / "members.xlsx").string(), true, members},
        {"xls (xlwt)", (dir / "members.xls").string(), false, std::min(members, 65535L)},
    };
    writeXlsx(cases[0].path, cases[0].rows);
    writeXls(cases[1].path, cases[1].rows);
    // LibreOffice's first start fills its profile: not counted.
    libreOfficeToCsv(cases[0].path, profile, dir / "warm-up");

    std::printf("%-22s %8s %10s %12s %12s %8s %12s %8s\n", "file", "rows", "file KB", "ours s",
                "LibreOffice s", "ratio", "peak RSS KB", "RSS/file");
    for (const auto& c : cases) {
        std::vector<double> ours, theirs;
        long peak = 0, rows = 0;
        for (int i = 0; i < runs; ++i) {
            Reading r = readInChild(c.path, c.xlsx);
            ours.push_back(r.seconds);
            peak = std::max(peak, r.peakKb);
            rows = r.rows;
            theirs.push_back(libreOfficeToCsv(c.path, profile, dir / "csv"));
        }
        double fileKb = static_cast<double>(fs::file_size(c.path)) / 1024.0;
        std::printf("%-22s %8ld %10.0f %12.3f %12.3f %7.1fx %12ld %7.1fx\n", c.label, rows, fileKb,
                    median(ours), median(theirs), median(theirs) / median(ours), peak,
                    static_cast<double>(peak) / fileKb);
        if (rows != c.rows)
            std::fprintf(stderr, "%s: read %ld member rows of %ld\n", c.label, rows, c.rows);
    }
    fs::remove_all(dir);
    return 0;
}
