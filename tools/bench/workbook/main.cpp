// The member workbook read as the fill reads it (open, first table, the fill's query to the
// last row), and our reader alone handing its cells to a sink that counts them, against the
// anchors in the same run: a tight reader that visits every cell (liborcus's zip reader and SAX
// parser for .xlsx, a loop over FreeXL for .xls) and LibreOffice headless converting the file
// to CSV. Runs interleaved, each in a child process of its own for its peak memory; medians
// and minimums.
//   bench_workbook [members=100000] [runs=5] [libreoffice=1]
// The .xls file holds at most 65,535 member rows: an Excel 97-2003 sheet has 65,536 rows.
#include "ChildReading.h"
#include "TightReaders.h"
#include "common/BenchStats.h"
#include "platform/Process.h"
#include "pos_sources/workbook/LibreOfficeResave.h"
#include "pos_sources/workbook/XlsReader.h"
#include "pos_sources/workbook/XlsxReader.h"
#include "pos_sources/workbook/modExcel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

using bench::median;
using bench::minimum;
using bench::readInChild;
using bench::Reading;

// Fixed install path of the LibreOffice program run by libreOfficeToCsv; if it is not there,
// runProgram reports it as not started and libreOfficeToCsv prints its failure line.
constexpr const char* kSoffice = "/usr/lib/libreoffice/program/soffice";

// One generated member: the name and mobile number that both workbook writers put in the third and
// eighth columns.
struct Member {
    std::string name, mobile;
};

// Derives a member from its row number alone, so the .xlsx and the .xls hold the same rows. The
// names cycle every 64 rows. For example, i = 9 gives family[1] "이" plus given[1] "서연", and mobile
// 10000000 + 9 written as "01010000009".
Member member(long i) {
    static const char* family[] = {"김", "이", "박", "최", "정", "강", "조", "윤"};
    static const char* given[] = {"민준", "서연", "도윤", "하은", "지호", "수아", "예준", "지우"};
    char mobile[32];
    // 10000000 + i % 90000000 stays within 10000000..99999999, so the number is always eight
    // digits and the mobile always 11 characters. That is why every member row passes the fill's
    // LEN > 8 filter.
    std::snprintf(mobile, sizeof mobile, "010%08ld", 10000000 + i % 90000000);
    return {std::string(family[i % 8]) + given[(i / 8) % 8], mobile};
}

// Header row of both files. "휴대전화" is the column named in providerRows's query. "생일" gets a header
// but no data cells.
const char* kHeader[] = {"번호", "회원코드", "성명", "성별",
                         "생일", "전화번호", "주소", "휴대전화"};

void writeXlsx(const std::string& path, long members) {
    lxw_workbook_options options{};
    // constant_memory makes libxlsxwriter flush each row as the next begins. Memory stays flat for
    // large member counts, but rows and columns must be written in increasing order, as the loop
    // does.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(book, "회원목록");
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), kHeader[c], nullptr);
    for (long i = 1; i <= members; ++i) {
        Member m = member(i);
        // Row 0 holds the header, so member i lands on sheet row i.
        auto r = static_cast<lxw_row_t>(i);
        worksheet_write_number(ws, r, 0, static_cast<double>(i), nullptr);
        // The member code is written as text, not a number, as in the xlwt script.
        worksheet_write_string(ws, r, 1, std::to_string(100000 + i).c_str(), nullptr);
        worksheet_write_string(ws, r, 2, m.name.c_str(), nullptr);
        worksheet_write_string(ws, r, 3, i % 2 ? "남" : "여", nullptr);
        worksheet_write_string(ws, r, 5, "02-123-4567", nullptr);
        worksheet_write_string(ws, r, 6, "서울시 중구", nullptr);
        worksheet_write_string(ws, r, 7, m.mobile.c_str(), nullptr);
    }
    workbook_close(book);
}

// Writes the Python script beside the first argument and runs it to its end.
void runPythonScript(const std::string& script, const std::string& name,
                     std::vector<std::string> args, int timeoutMs) {
    // The script is written beside the first argument, in the temporary bench folder, and is never
    // deleted there. It goes when main removes that folder.
    fs::path py = fs::path(args.front()).parent_path() / name;
    FILE* f = std::fopen(py.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    ProgramOptions options;
    options.args = std::move(args);
    // The script path goes first, so the caller's arguments arrive as sys.argv[1], sys.argv[2] and
    // onward, as both scripts expect.
    options.args.insert(options.args.begin(), py.string());
    runProgram("/usr/bin/python3", options, timeoutMs);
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
    // The script repeats member(), kHeader and the column layout of writeXlsx in Python. Changing
    // one writer without the other makes the two cases read different data. The timeout is 600000
    // ms, ten minutes.
    runPythonScript(script, "write_xls.py", {path, std::to_string(members)}, 600000);
}

// Hostile packages: a value in the last column (XFD) of every row of a sheet, packed to about
// 5 MB; and a sheet part of 1.5 GB of white space, packed to about 1.5 MB.
void writeHostileXlsx(const std::string& lastColumnPath, const std::string& whitespacePath) {
    // last_column writes 1,048,576 rows, each with one cell in column XFD. whitespace writes 1500
    // blocks of 1 MiB of spaces inside sheetData. Both share the minimal package parts that
    // package() writes first.
    std::string script =
        "import sys, zipfile, zlib\n"
        "def package(path, sheet_writer):\n"
        "    z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)\n"
        "    z.writestr('[Content_Types].xml', '<?xml version=\"1.0\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>')\n"
        "    z.writestr('_rels/.rels', '<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>')\n"
        "    z.writestr('xl/workbook.xml', '<workbook><sheets><sheet name=\"S\" sheetId=\"1\" "
        "r:id=\"r1\" xmlns:r=\"x\"/></sheets></workbook>')\n"
        "    z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"r1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"sheet1.xml\"/></Relationships>')\n"
        "    with z.open('xl/sheet1.xml', 'w', force_zip64=False) as f:\n"
        "        sheet_writer(f)\n"
        "    z.close()\n"
        "def last_column(f):\n"
        "    f.write(b'<worksheet><sheetData>')\n"
        "    for r in range(1, 1048577):\n"
        "        f.write(b'<row r=\"%d\"><c r=\"XFD%d\"><v>%d</v></c></row>' % (r, r, r))\n"
        "    f.write(b'</sheetData></worksheet>')\n"
        "def whitespace(f):\n"
        "    f.write(b'<worksheet><sheetData>')\n"
        "    block = b' ' * (1 << 20)\n"
        "    for i in range(1500):\n"
        "        f.write(block)\n"
        "    f.write(b'</sheetData></worksheet>')\n"
        "package(sys.argv[1], last_column)\n"
        "package(sys.argv[2], whitespace)\n";
    // The timeout is 900000 ms, fifteen minutes, for writing the 1.5 GB sheet part.
    runPythonScript(script, "write_hostile.py", {lastColumnPath, whitespacePath}, 900000);
}

// The provider as the fill uses it: member rows answered by the fill's query.
long providerRows(const std::string& path, bool xlsx) {
    // A failed connect returns -1, which the hostile pass prints as refused. -2 marks a sheet that
    // opened but whose query failed.
    bool ok = xlsx ? ExcelFile_ConnectXlsx(path) : ExcelFile_ConnectXls(path);
    if (!ok)
        return -1;
    std::string table = ExcelFile_FirstTable(ExcelConn.get());
    // The table name comes from the workbook itself and is put in brackets, as in the fill's
    // query.
    std::string sql = "SELECT * From [" + table + "] WHERE LEN([휴대전화]) > 8";
    long rows = 0;
    try {
        ExcelConn->queryEach(sql, {}, [&](const Row& row) {
            // Only rows with all eight values count, and returning true keeps the query going.
            // main expects this count to equal the member rows written.
            rows += row.size() == 8 ? 1 : 0;
            return true;
        });
    } catch (const DbError&) {
        rows = -2; // opened, but the sheet has no member column
    }
    // Drops the shared connection so each call opens the file anew and nothing stays open across
    // child runs.
    ExcelConn.reset();
    return rows;
}

// A sink that ignores sheet names and cell positions and only tallies each cell and the length of
// its text.
class CountingSink final : public workbook::CellSink {
public:
    void beginSheet(std::string_view) override {}
    void cell(std::uint32_t, std::uint32_t, std::string_view text) override {
        ++cells;
        bytes += text.size();
    }
    long cells = 0;
    std::size_t bytes = 0;
};

long readerCells(const std::string& path, bool xlsx) {
    CountingSink sink;
    if (xlsx)
        workbook::readXlsxFile(path, sink);
    else
        workbook::readXlsFile(path, sink);
    // A read that delivers no text bytes at all reports 0 cells, even if cell() was called.
    return sink.bytes > 0 ? sink.cells : 0;
}

// Returns wall-clock seconds, including LibreOffice's own start-up. A failed or timed-out
// conversion is only reported on stderr, and its time is still returned and counted.
double libreOfficeToCsv(const std::string& path, const fs::path& profile, const fs::path& out) {
    // Emptying the output folder first means the .csv check below sees only this run's result.
    fs::remove_all(out);
    fs::create_directories(out);
    auto start = Clock::now();
    ProgramOptions options;
    // Every conversion uses the same profile folder, filled by main's warm-up run, so timed runs
    // skip first-start setup.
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

} // namespace

int main(int argc, char** argv) {
    // Positional arguments. A non-numeric value makes atol or atoi return 0, which for runs means
    // no runs at all.
    long members = argc > 1 ? std::atol(argv[1]) : 100000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    bool withLibreOffice = argc > 3 ? std::atoi(argv[3]) != 0 : true;
    // The provider's reader program and data module stand in the program folder of this build.
    if (const char* home = std::getenv("TOLVEX_HOME"); !home || !*home)
        ::setenv("TOLVEX_HOME", TOLVEX_PROGRAM_DIR_DEFAULT, 1);
    int failed = 0;
    // The process id in the folder name keeps concurrent bench runs apart. The whole folder is
    // removed at the end.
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
    if (withLibreOffice)
        libreOfficeToCsv(cases[0].path, profile, dir / "warm-up");

    for (const auto& c : cases) {
        struct Measure {
            const char* label;
            std::function<long()> read;
            std::vector<double> seconds;
            std::vector<double> peaks;
            long count = 0;
        };
        // The anchor must stay last, because the ratio columns divide by measures.back().
        std::vector<Measure> measures = {
            {"provider (fill's query)", [&] { return providerRows(c.path, c.xlsx); }, {}, {}},
            {"our reader alone", [&] { return readerCells(c.path, c.xlsx); }, {}, {}},
            {c.xlsx ? "anchor: orcus zip + SAX" : "anchor: FreeXL loop",
             [&] { return c.xlsx ? tightXlsxCells(c.path) : tightXlsCells(c.path); },
             {},
             {}},
        };
        std::vector<double> office;
        // Each run goes through all three readers and then LibreOffice, so drift in machine load
        // spreads over all of them rather than over one.
        for (int i = 0; i < runs; ++i) {
            for (auto& m : measures) {
                // Each reading happens in a fresh child process, so peak memory is that reader's
                // alone. count is overwritten each run, so the last run's count is printed.
                Reading r = readInChild(m.read);
                m.seconds.push_back(r.seconds);
                m.peaks.push_back(static_cast<double>(r.peakKb));
                m.count = r.count;
            }
            if (withLibreOffice)
                office.push_back(libreOfficeToCsv(c.path, profile, dir / "csv"));
        }
        const Measure& anchor = measures.back();
        std::printf("%s: %ld member rows, %.0f KB file, %d runs\n", c.label, c.rows,
                    static_cast<double>(fs::file_size(c.path)) / 1024.0, runs);
        std::printf("  %-26s %10s %10s %8s %8s %12s %8s %10s\n", "", "median s", "min s",
                    "x anchor", "(min)", "peak KB", "x anchor", "count");
        for (const auto& m : measures)
            std::printf("  %-26s %10.3f %10.3f %7.2fx %7.2fx %12.0f %7.2fx %10ld\n", m.label,
                        median(m.seconds), minimum(m.seconds),
                        median(m.seconds) / median(anchor.seconds),
                        minimum(m.seconds) / minimum(anchor.seconds), median(m.peaks),
                        median(m.peaks) / median(anchor.peaks), m.count);
        // The LibreOffice row has times only. It runs through runProgram, not readInChild, so no
        // peak is measured.
        if (withLibreOffice)
            std::printf("  %-26s %10.3f %10.3f %7.2fx %7.2fx\n", "LibreOffice to CSV",
                        median(office), minimum(office), median(office) / median(anchor.seconds),
                        minimum(office) / minimum(anchor.seconds));
        // Only the provider's count is checked. A mismatch makes the exit status 1, but the
        // remaining cases still run.
        if (measures[0].count != c.rows) {
            std::fprintf(stderr, "%s: read %ld member rows of %ld\n", c.label, measures[0].count,
                         c.rows);
            failed = 1;
        }
    }
    // Hostile packages: the provider's reading ends within its bounds, refused or read.
    const std::string lastColumn = (dir / "last-column.xlsx").string();
    const std::string whitespace = (dir / "whitespace.xlsx").string();
    writeHostileXlsx(lastColumn, whitespace);
    for (const auto& path : {lastColumn, whitespace}) {
        // Only -1 prints as refused. Any other count, including -2 or a partial row count, prints
        // as opened. The time and peak show whether the read stayed within bounds.
        Reading r = readInChild([&] { return providerRows(path, true); });
        std::printf("hostile %-18s %8.0f KB file: %s after %.3f s, peak %ld KB\n",
                    fs::path(path).filename().c_str(),
                    static_cast<double>(fs::file_size(path)) / 1024.0,
                    r.count == -1 ? "refused as unreadable" : "opened", r.seconds, r.peakKb);
    }
    // Removes the generated workbooks, scripts, CSV output and LibreOffice profile together.
    fs::remove_all(dir);
    return failed;
}
